"""ketrel2-view --screenshot with no X server at all, on the demo's model:
what the camera, light, guide and background options do to the picture.
- --view iso is the default picture, --view top the same as --azimuth 0
  --elevation 90, and front, top and iso each differ from the others;
- --distance 4 (box diagonals) shows the model smaller than the framing;
- --ambient 0 darkens what the light does not reach, against the default;
- --grid adds the grid's lines, --samples 0 takes the in-between colours of
  anti-aliased edges away;
- --background none gives an RGBA file whose alpha is 0 in the corners
  (nothing drawn) and 255 on the model, --background #RRGGBB an RGB file
  cleared to that colour;
- README's key list holds every key that --help lists.

With KETREL_SCREENSHOT_DIR set, the demo model with the grid and the axes,
anti-aliased, is kept there as viewer-grid.png (README's viewer picture)."""
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
from checks import check, finish  # noqa: E402
import viewer_files as vf  # noqa: E402
from viewer_run import headless_env  # noqa: E402

BUILD = os.environ.get("KETREL_BUILD_DIR", "build/dev")
SOURCE = os.environ.get("KETREL_SOURCE_DIR", ".")
VIEW = os.path.abspath(os.path.join(BUILD, "ketrel2-view"))
DATA = os.path.join(SOURCE, "data")
MODEL = os.path.join(DATA, "meshes", "test.txt")
BACKGROUND = (41, 46, 56)  # the default clear colour


def view(*args):
    proc = subprocess.run([VIEW] + list(args), env=headless_env(), capture_output=True, text=True, timeout=120)
    return proc.returncode, proc.stdout, proc.stderr


def shot(work, label, *extra, size="320x240", model=MODEL):
    """(channels, pixels) of the demo model's (or `model`'s) screenshot with
    `extra`."""
    out = os.path.join(work, re.sub(r"[^a-z0-9]+", "-", label) + ".png")
    status, _, err = view("--screenshot", out, "--size", size, "--textures", os.path.join(DATA, "textures"), *extra,
                          model)
    if not check(status == 0, "%s: exit %d: %s" % (label, status, err.strip())):
        return None
    width, height, channels, pixels = vf.read_png(out)
    check((width, height) == tuple(int(v) for v in size.split("x")), "%s: %dx%d" % (label, width, height))
    return channels, pixels


def differing(a, b):
    """The share of pixels where two RGB(A) pictures differ by more than 24."""
    (ca, pa), (cb, pb) = a, b
    count = len(pa) // ca
    changed = sum(1 for p in range(count) if max(abs(pa[p * ca + k] - pb[p * cb + k]) for k in range(3)) > 24)
    return changed / float(count)


def drawn(picture, background=BACKGROUND):
    channels, pixels = picture
    return vf.share_differing(pixels, channels, background)


def colours(picture):
    channels, pixels = picture
    return len({pixels[i:i + 3] for i in range(0, len(pixels), channels)})


def brightness(picture):
    channels, pixels = picture
    return sum(pixels[i] + pixels[i + 1] + pixels[i + 2] for i in range(0, len(pixels), channels)) / (len(pixels) / channels)


work = tempfile.mkdtemp(prefix="ketrel2-view-camera-")
try:
    plain = shot(work, "default")
    iso = shot(work, "iso", "--view", "iso")
    top = shot(work, "top", "--view", "top")
    angles = shot(work, "angles", "--azimuth", "0", "--elevation", "90")
    front = shot(work, "front", "--view", "front")
    if None not in (plain, iso, top, angles, front):
        check(plain[1] == iso[1], "--view iso is not the default picture")
        check(top[1] == angles[1], "--view top differs from --azimuth 0 --elevation 90")
        for (name_a, a), (name_b, b) in (((("front", front), ("top", top))), (("top", top), ("iso", iso)),
                                         (("front", front), ("iso", iso))):
            share = differing(a, b)
            print("%s against %s: %.1f%% of the pixels differ" % (name_a, name_b, 100 * share))
            check(share > 0.05, "%s and %s look alike (%.1f%% differ)" % (name_a, name_b, 100 * share))

    far = shot(work, "far", "--distance", "4")
    if far and plain:
        print("drawn: framed %.1f%%, at 4 diagonals %.1f%%" % (100 * drawn(plain), 100 * drawn(far)))
        check(drawn(far) < drawn(plain) / 2, "--distance 4 does not show the model smaller")

    dark = shot(work, "no ambient", "--ambient", "0")
    if dark and plain:
        print("mean brightness: ambient 1 %.1f, ambient 0 %.1f" % (brightness(plain), brightness(dark)))
        check(brightness(dark) < brightness(plain) - 10, "--ambient 0 does not darken the picture")

    grid = shot(work, "grid", "--grid")
    if grid and plain:
        print("drawn: without grid %.1f%%, with %.1f%%" % (100 * drawn(plain), 100 * drawn(grid)))
        check(drawn(grid) > drawn(plain) + 0.02, "--grid adds no lines")
    # Anti-aliasing on flat colours (the 3DS yard: no textures), where an
    # edge pixel covered in part is a colour of its own.
    yard = os.path.join(work, "yard.3ds")
    vf.write(yard, vf.scene_3ds())
    aliased = shot(work, "yard no samples", "--samples", "0", model=yard)
    smooth = shot(work, "yard", model=yard)
    if aliased and smooth:
        print("colours of the flat-coloured scene: 0 samples %d, default %d" % (colours(aliased), colours(smooth)))
        # Measured: 357 colours without samples, 601 with 4.
        check(colours(smooth) > colours(aliased) * 1.4, "the default picture has no anti-aliased edges")

    clear = shot(work, "transparent", "--background", "none")
    if clear:
        channels, pixels = clear
        check(channels == 4, "--background none gives %d channels" % channels)
        if channels == 4:
            width, height = 320, 240
            corners = [pixels[(y * width + x) * 4 + 3] for x, y in ((0, 0), (width - 1, 0), (0, height - 1),
                                                                     (width - 1, height - 1))]
            check(corners == [0, 0, 0, 0], "corner alpha %r, expected 0" % corners)
            centre = pixels[((height // 2) * width + width // 2) * 4 + 3]
            check(centre == 255, "alpha %d on the model's centre, expected 255" % centre)
            opaque = sum(1 for i in range(3, len(pixels), 4) if pixels[i] == 255) / float(width * height)
            empty = sum(1 for i in range(3, len(pixels), 4) if pixels[i] == 0) / float(width * height)
            print("alpha: %.1f%% opaque, %.1f%% clear" % (100 * opaque, 100 * empty))
            check(opaque > 0.1 and empty > 0.5, "alpha channel: %.1f%% opaque, %.1f%% clear" % (100 * opaque, 100 * empty))
            # Only edges are in between: a few per cent at most.
            check(opaque + empty > 0.97, "%.1f%% of the pixels are partly covered" % (100 * (1 - opaque - empty)))
    red = shot(work, "red background", "--background", "#ff0000")
    if red:
        channels, pixels = red
        check(channels == 3 and pixels[:3] == bytes([255, 0, 0]), "--background #ff0000: corner %r" % (pixels[:3],))

    # README's key list: every key --help names is in it.
    status, out, _ = view("--help")
    keys = [line.strip().split("  ")[0] for line in out.split("keys and mouse:", 1)[-1].splitlines() if line.strip()]
    with open(os.path.join(SOURCE, "README.md")) as readme:
        text = readme.read()
    section = text.split("## Looking at your own models: `ketrel2-view`", 1)[-1].split("\n## ", 1)[0]
    check(len(keys) > 10, "--help lists %d keys" % len(keys))
    for key in keys:
        check("| %s |" % key in section, "README's viewer section does not list the key %r" % key)

    if os.environ.get("KETREL_SCREENSHOT_DIR"):
        os.makedirs(os.environ["KETREL_SCREENSHOT_DIR"], exist_ok=True)
        status, _, err = view("--screenshot", os.path.join(os.environ["KETREL_SCREENSHOT_DIR"], "viewer-grid.png"),
                              "--size", "640x400", "--grid", "--axes", "--textures", os.path.join(DATA, "textures"),
                              MODEL)
        check(status == 0, "README picture: %s" % err)
finally:
    shutil.rmtree(work, ignore_errors=True)

finish()
