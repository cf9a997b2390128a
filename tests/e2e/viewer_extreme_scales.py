"""ketrel2-view frames and lights a model at any scale, from the drawn
meshes' finite corners. The same cube at 1e-30, 1, 1e30 and 1e37 units, and
far from the origin, gives the same picture as at unit size (framed alike,
lit alike), also from a 3DS file whose loader makes the normals; corners
that are NaN or infinite are left out of the framing, with a message, and
the cube still shows. Drawn with no display (offscreen)."""
import os
import struct
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
from checks import check, finish  # noqa: E402
import viewer_files as vf  # noqa: E402
from viewer_run import headless_env  # noqa: E402

BUILD = os.environ.get("KETREL_BUILD_DIR", "build/dev")
VIEW = os.path.abspath(os.path.join(BUILD, "ketrel2-view"))
BACKGROUND = (41, 46, 56)


def cube_model(scale, offset=(0.0, 0.0, 0.0), broken=None):
    """A grey cube of side 2 * scale centred on `offset`, in the text model
    format, and a second mesh of one triangle at `broken` corners."""
    quads = [((0, 0, 1), [(-1, -1, 1), (1, -1, 1), (1, 1, 1), (-1, 1, 1)]),
             ((0, 0, -1), [(-1, -1, -1), (-1, 1, -1), (1, 1, -1), (1, -1, -1)]),
             ((1, 0, 0), [(1, -1, -1), (1, 1, -1), (1, 1, 1), (1, -1, 1)]),
             ((-1, 0, 0), [(-1, -1, -1), (-1, -1, 1), (-1, 1, 1), (-1, 1, -1)]),
             ((0, 1, 0), [(-1, 1, -1), (-1, 1, 1), (1, 1, 1), (1, 1, -1)]),
             ((0, -1, 0), [(-1, -1, -1), (1, -1, -1), (1, -1, 1), (-1, -1, 1)])]
    lines = ["A cube", "Meshes: %d" % (2 if broken else 1), '"Cube" 0 0']
    vertices, triangles = [], []
    for n, (normal, corners) in enumerate(quads):
        base = len(vertices)
        vertices += [tuple(offset[k] + scale * c[k] for k in range(3)) for c in corners]
        triangles += [(base, base + 1, base + 2, n), (base, base + 2, base + 3, n)]
    lines.append(str(len(vertices)))
    lines += ["%d %r %r %r 0 0 -1" % ((i,) + v) for i, v in enumerate(vertices)]
    lines.append(str(len(quads)))
    lines += ["%d %d %d" % q[0] for q in quads]
    lines.append(str(len(triangles)))
    lines += ["%d %d %d %d %d %d %d" % (i, a, b, c, n, n, n) for i, (a, b, c, n) in enumerate(triangles)]
    if broken:
        lines += ['"Broken" 0 0', "3"]
        lines += ["%d %s %s %s 0 0 -1" % ((i,) + tuple(p)) for i, p in enumerate(broken)]
        lines += ["1", "0 0 1", "1", "0 0 1 2 0 0 0"]
    lines += ["Materials: 1", '"Grey"', "0.3 0.3 0.3 1", "0.7 0.7 0.7 1", "0 0 0 1", "0 0 0 1", "0", "0", '""', '""']
    lines.append("Bones: 0")
    return "\n".join(lines) + "\n"


def cube_3ds(scale, broken=None):
    """The cube as a 3DS scene (flat normals made by the loader), with a
    second object of one triangle at `broken` corners (floats)."""
    points, triangles = vf._box(-scale, -scale, -scale, scale, scale, scale)
    objects = [vf._object("Cube", points, triangles, "Grey")]
    if broken:
        objects.append(vf._object("Broken", broken, [(0, 1, 2)], "Grey"))
    editor = vf._chunk(0x3D3D, b"", vf._material("Grey", (180, 180, 180)), *objects)
    return vf._chunk(0x4D4D, b"", vf._chunk(0x0002, struct.pack("<I", 3)), editor)


def shot(work, name, text):
    binary = isinstance(text, bytes)
    path = os.path.join(work, name + (".3ds" if binary else ".txt"))
    with open(path, "wb" if binary else "w") as f:
        f.write(text)
    out = os.path.join(work, name + ".png")
    proc = subprocess.run([VIEW, "--screenshot", out, "--size", "96x72", "--shadows", "off", path], env=headless_env(),
                          capture_output=True, text=True, timeout=120)
    if not check(proc.returncode == 0, "%s: exit %d: %s" % (name, proc.returncode, proc.stderr)):
        return None, proc.stderr
    w, h, channels, pixels = vf.read_png(out)
    return [tuple(pixels[i:i + 3]) for i in range(0, len(pixels), channels)], proc.stderr


def summary(pixels):
    """(share of pixels that are not background, mean brightness of those)."""
    drawn = [p for p in pixels if max(abs(a - b) for a, b in zip(p, BACKGROUND)) > 8]
    if not drawn:
        return 0.0, 0.0
    return len(drawn) / len(pixels), sum(sum(p) for p in drawn) / (3.0 * len(drawn))


work = tempfile.mkdtemp(prefix="ketrel2-view-scales-")
try:
    reference, err = shot(work, "unit", cube_model(1.0))
    check(err == "", "unit cube: messages %r" % err)
    ref_share, ref_light = summary(reference or [])
    print("unit cube: %.1f%% drawn, mean brightness %.1f" % (100 * ref_share, ref_light))
    check(ref_share > 0.1 and ref_light > 40, "the unit cube is not drawn lit")
    cases = [("1e-30", cube_model(1e-30)), ("1e30", cube_model(1e30)), ("1e37", cube_model(1e37)),
             ("far from the origin", cube_model(1.0, offset=(1e4, -2e4, 5e3))),
             ("small and far", cube_model(1e-3, offset=(40.0, 0.0, 0.0)))]
    for label, text in cases:
        pixels, err = shot(work, label.replace(" ", "_"), text)
        if pixels is None:
            continue
        share, light = summary(pixels)
        print("%s: %.1f%% drawn, mean brightness %.1f" % (label, 100 * share, light))
        check(abs(share - ref_share) < 0.02, "%s: %.1f%% drawn, the unit cube %.1f%%" % (label, 100 * share, 100 * ref_share))
        check(abs(light - ref_light) < 0.1 * ref_light, "%s: lit at %.1f, the unit cube at %.1f" % (label, light, ref_light))
        differing = sum(1 for a, b in zip(pixels, reference) if max(abs(x - y) for x, y in zip(a, b)) > 24)
        check(differing < len(pixels) // 50, "%s: %d pixels differ from the unit cube's picture" % (label, differing))

    # The same cube from a 3DS file (normals made by the loader), at unit
    # size, at 1e37 and beside a triangle whose corners are not finite.
    reference3ds, err = shot(work, "unit3ds", cube_3ds(10.0))
    check(err == "", "unit 3DS cube: messages %r" % err)
    ref_share, ref_light = summary(reference3ds or [])
    print("unit 3DS cube: %.1f%% drawn, mean brightness %.1f" % (100 * ref_share, ref_light))
    nan, inf = float("nan"), float("inf")
    for label, text, message in (
            ("3DS at 1e37", cube_3ds(1e37), ""),
            ("3DS with NaN", cube_3ds(10.0, broken=[(nan, 0, 0), (1, 0, 0), (0, 1, 0)]), "1 triangles"),
            ("3DS with infinities", cube_3ds(10.0, broken=[(inf, 0, 0), (0, -inf, 0), (0, 0, 3e38)]), "1 triangles")):
        pixels, err = shot(work, label.replace(" ", "_"), text)
        if pixels is None:
            continue
        if message:
            check(message + " with corners that are not finite numbers are left out of the framing" in err,
                  "%s: messages %r" % (label, err))
        else:
            check(err == "", "%s: messages %r" % (label, err))
        share, light = summary(pixels)
        print("%s: %.1f%% drawn, mean brightness %.1f" % (label, 100 * share, light))
        check(share > 0.5 * ref_share and abs(light - ref_light) < 0.15 * ref_light,
              "%s: %.1f%% drawn at %.1f, the unit cube %.1f%% at %.1f" % (label, 100 * share, light, 100 * ref_share,
                                                                         ref_light))
    # A finite corner at 1e38 is drawn: the picture frames its triangle.
    pixels, err = shot(work, "3DS_at_1e38", cube_3ds(10.0, broken=[(3e38, 0, 0), (0, 3e38, 0), (0, 0, 3e38)]))
    if pixels is not None:
        share, light = summary(pixels)
        print("3DS with a triangle at 3e38: %.1f%% drawn, mean brightness %.1f" % (100 * share, light))
        check(err == "" and share > 0.02 and light > 10, "3DS at 3e38: %.1f%% drawn at %.1f: %r" % (100 * share, light,
                                                                                                  err))
finally:
    shutil.rmtree(work, ignore_errors=True)

finish()
