"""ketrel2-view's two drawing paths and its benchmark, with no X server at
all (the viewer asks for the offscreen driver itself):

- `--draw arrays` (the default) and `--draw triangles` give the same
  screenshot, with shadows on and off, of a 3DS scene written here and of the
  demo's model (textures, bump map, a bone-bound mesh); the array path is
  held to the per-triangle one pixel for pixel, as the library's own picture
  test holds it (both send the same vertices in the same order);
- on a context that reports OpenGL 1.3 (no buffer objects: the arrays come
  from client memory) the array path still draws what the per-triangle one
  draws;
- `--benchmark N` draws N frames and ends with `frames N seconds S fps F`,
  for both paths with shadows on and off;
- bad values of --draw, --shadows and --benchmark are usage errors (2)."""
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
from checks import check, failures  # noqa: E402
import viewer_files as vf  # noqa: E402
from viewer_run import headless_env  # noqa: E402

BUILD = os.environ.get("KETREL_BUILD_DIR", "build/dev")
SOURCE = os.environ.get("KETREL_SOURCE_DIR", ".")
VIEW = os.path.abspath(os.path.join(BUILD, "ketrel2-view"))
BACKGROUND = (41, 46, 56)
LAST_LINE = re.compile(r"^frames (\d+) seconds (\d+\.\d+) fps (\d+\.\d+)$")



def view(*args, env_extra=None):
    env = headless_env()
    env.update(env_extra or {})
    proc = subprocess.run([VIEW] + list(args), env=env, capture_output=True, text=True, timeout=180)
    return proc.returncode, proc.stdout, proc.stderr


work = tempfile.mkdtemp(prefix="ketrel2-view-paths-")
try:
    scene = os.path.join(work, "yard.3ds")
    vf.write(scene, vf.scene_3ds())
    data = os.path.join(SOURCE, "data")
    demo = os.path.join(data, "meshes", "test.txt")
    models = [("3DS scene", scene, ()), ("demo model", demo, ("--textures", os.path.join(data, "textures")))]

    for label, model, extra in models:
        for shadows in ("on", "off"):
            pictures = {}
            for path in ("arrays", "triangles"):
                out = os.path.join(work, "%s-%s-%s.png" % (label.replace(" ", "_"), shadows, path))
                status, _, err = view("--screenshot", out, "--size", "320x240", "--draw", path, "--shadows", shadows,
                                      *extra, model)
                if check(status == 0, "%s, shadows %s, %s: exit %d: %s" % (label, shadows, path, status, err)):
                    pictures[path] = vf.read_png(out)
            if len(pictures) != 2:
                continue
            w, h, channels, arrays = pictures["arrays"]
            _, _, _, triangles = pictures["triangles"]
            share = vf.share_differing(arrays, channels, BACKGROUND)
            print("%s, shadows %s: %.1f%% of the pixels show the model" % (label, shadows, 100 * share))
            check(share >= 0.05, "%s, shadows %s: the picture is nearly empty" % (label, shadows))
            differing = sum(1 for a, b in zip(arrays, triangles) if a != b)
            check(differing == 0, "%s, shadows %s: %d samples differ between the paths" % (label, shadows, differing))
        # Shadows change the picture (the scene has closed casters).
        on = vf.read_png(os.path.join(work, "%s-on-arrays.png" % label.replace(" ", "_")))[3]
        off = vf.read_png(os.path.join(work, "%s-off-arrays.png" % label.replace(" ", "_")))[3]
        check(on != off, "%s: shadows on and off give the same picture" % label)

    # OpenGL 1.3: client arrays for the model and the volumes.
    old_gl = {"MESA_GL_VERSION_OVERRIDE": "1.3"}
    pictures = {}
    for path in ("arrays", "triangles"):
        out = os.path.join(work, "gl13-%s.png" % path)
        status, _, err = view("--screenshot", out, "--size", "320x240", "--draw", path, scene, env_extra=old_gl)
        if check(status == 0, "OpenGL 1.3, %s: exit %d: %s" % (path, status, err)):
            pictures[path] = vf.read_png(out)
    status, out, err = view("--benchmark", "2", "--size", "64x48", scene, env_extra=old_gl)
    check(status == 0 and "draw arrays (client memory)" in out, "OpenGL 1.3 benchmark: %d %r %r" % (status, out, err))
    status, out, err = view("--benchmark", "2", "--size", "64x48", scene)
    check(status == 0 and "draw arrays (buffer objects)" in out, "benchmark: %d %r %r" % (status, out, err))
    if len(pictures) == 2:
        _, _, channels, arrays = pictures["arrays"]
        differing = sum(1 for a, b in zip(arrays, pictures["triangles"][3]) if a != b)
        check(differing == 0, "OpenGL 1.3: %d samples differ between the paths" % differing)
        check(vf.share_differing(arrays, channels, BACKGROUND) >= 0.05, "OpenGL 1.3: the picture is nearly empty")

    for path in ("arrays", "triangles"):
        for shadows in ("on", "off"):
            status, out, err = view("--benchmark", "4", "--size", "160x120", "--draw", path, "--shadows", shadows, scene)
            lines = out.strip().splitlines()
            label = "benchmark %s, shadows %s" % (path, shadows)
            if not check(status == 0 and lines, "%s: exit %d: %s" % (label, status, err)):
                continue
            print("%s: %s" % (label, lines[-1]))
            match = LAST_LINE.match(lines[-1])
            if check(match is not None, "%s: last line %r" % (label, lines[-1])):
                frames, seconds, fps = int(match.group(1)), float(match.group(2)), float(match.group(3))
                check(frames == 4, "%s: %d frames" % (label, frames))
                check(seconds > 0 and abs(fps - frames / seconds) <= 0.01 * fps + 0.01,
                      "%s: %s frames in %s seconds is not %s fps" % (label, frames, seconds, fps))
            check(("draw %s" % path) in out and ("shadows %s" % shadows) in out,
                  "%s: the first line names another run: %r" % (label, out))

    for args, says in ((("--draw", "strips"), "--draw takes arrays or triangles"),
                       (("--shadows", "maybe"), "--shadows takes on or off"),
                       (("--benchmark", "0"), "--benchmark takes"),
                       (("--benchmark", "3", "--screenshot", os.path.join(work, "x.png")), "do not go together")):
        status, out, err = view(*args, scene)
        check(status == 2 and says in err, "%s: exit %d, %r" % (" ".join(args), status, err))
finally:
    import shutil
    shutil.rmtree(work, ignore_errors=True)

if failures:
    sys.exit(1)
print("ok")
