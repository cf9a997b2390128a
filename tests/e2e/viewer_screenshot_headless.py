"""ketrel2-view --screenshot with no X server at all: DISPLAY unset and no
SDL_VIDEODRIVER forced (the viewer asks for the offscreen driver itself).
A 3DS scene written here, the demo's model and a text model with a PNG
texture each give a PNG of the asked size in which at least 5% of the
pixels differ from the background; the textured one shows its texture. A
missing texture is reported and the picture still written; load failures,
files that are no model whatever their names, and usage errors end with the
documented status codes without any window."""
import os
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
BACKGROUND = (41, 46, 56)  # the clear colour, 0.16 0.18 0.22



def view(*args, cwd=None):
    proc = subprocess.run([VIEW] + list(args), cwd=cwd, env=headless_env(), capture_output=True, text=True,
                          timeout=120)
    return proc.returncode, proc.stdout, proc.stderr


def screenshot(label, model, out, size, width, height, extra=(), cwd=None):
    """Runs one screenshot; returns the pixels (RGB or RGBA) or None."""
    status, _, err = view("--screenshot", out, "--size", size, *extra, model, cwd=cwd)
    if not check(status == 0, "%s: exit %d: %s" % (label, status, err.strip())):
        return None, err
    w, h, channels, pixels = vf.read_png(out)
    check((w, h) == (width, height), "%s: picture is %dx%d, asked %dx%d" % (label, w, h, width, height))
    share = vf.share_differing(pixels, channels, BACKGROUND)
    print("%s: %dx%d, %.1f%% of the pixels differ from the background" % (label, w, h, 100 * share))
    check(share >= 0.05, "%s: only %.1f%% of the pixels differ from the background" % (label, 100 * share))
    return (pixels, channels), err


work = tempfile.mkdtemp(prefix="ketrel2-view-e2e-")
try:
    # A 3DS scene in millimetres.
    scene = os.path.join(work, "scene", "yard.3ds")
    vf.write(scene, vf.scene_3ds())
    shot, err = screenshot("3DS scene", scene, os.path.join(work, "yard.png"), "320x240", 320, 240)
    check(err == "", "3DS scene: unexpected messages: %r" % err)

    # The demo's model: its textures lie in data/textures, beside meshes/.
    data = os.path.join(SOURCE, "data")
    shot, err = screenshot("demo model", os.path.join(data, "meshes", "test.txt"), os.path.join(work, "demo.png"),
                           "256", 256, 256, extra=("--textures", os.path.join(data, "textures")))
    check(err == "", "demo model: textures not all found: %r" % err)

    # A text model naming "Checker.PNG"; the file is textures/checker.png
    # (its textures folder, the name's letter case folded).
    model_dir = os.path.join(work, "textured")
    vf.write(os.path.join(model_dir, "cube.txt"), vf.textured_text_model("Checker.PNG"))
    vf.write(os.path.join(model_dir, "textures", "checker.png"), vf.checker_png_palette())
    shot, err = screenshot("PNG-textured model", os.path.join(model_dir, "cube.txt"),
                           os.path.join(work, "cube.png"), "200x300", 200, 300)
    check(err == "", "PNG-textured model: unexpected messages: %r" % err)
    if shot:
        pixels, channels = shot
        red = yellow = 0
        for i in range(0, len(pixels), channels):
            r, g, b = pixels[i], pixels[i + 1], pixels[i + 2]
            red += r > 100 and r > 2 * g and r > 2 * b
            yellow += r > 100 and g > 100 and b < g / 2
        total = len(pixels) // channels
        print("PNG-textured model: %d red and %d yellow pixels of %d" % (red, yellow, total))
        check(red > total // 200 and yellow > total // 200, "the checker texture does not show")

    # The same model without its texture file: drawn anyway, the file named.
    os.remove(os.path.join(model_dir, "textures", "checker.png"))
    shot, err = screenshot("model with a missing texture", os.path.join(model_dir, "cube.txt"),
                           os.path.join(work, "missing.png"), "100", 100, 100)
    check("Checker.PNG" in err and "not found" in err, "the missing texture is not named: %r" % err)

    # A picture that is no picture: named too, and the frame still written.
    vf.write(os.path.join(model_dir, "textures", "checker.png"), b"\x89PNG\r\n\x1a\nbroken")
    shot, err = screenshot("model with a broken texture", os.path.join(model_dir, "cube.txt"),
                           os.path.join(work, "broken.png"), "100", 100, 100)
    check("Checker.PNG" in err and "PNG error" in err, "the broken texture is not named: %r" % err)

    # A scene written by an independent 3DS writer (Debian's lib3ds): a box
    # with faces of a material the file lacks and of none, maps that are not
    # there (reported, the box drawn all the same).
    lib3ds_scene = os.path.join(work, "lib3ds", "scene.3ds")
    os.makedirs(os.path.dirname(lib3ds_scene))
    writer = subprocess.run([os.path.join(BUILD, "tests", "lib3ds_write_scene"), lib3ds_scene], capture_output=True,
                            text=True)
    if check(writer.returncode == 0, "lib3ds_write_scene: %s" % writer.stderr):
        shot, err = screenshot("lib3ds scene", lib3ds_scene, os.path.join(work, "lib3ds.png"), "160x120", 160, 120)
        check("not found; drawn without it" in err, "the lib3ds scene's missing maps are not reported: %r" % err)

    # A display that is named but not there (a stale DISPLAY): drawn
    # offscreen all the same.
    proc = subprocess.run([VIEW, "--screenshot", os.path.join(work, "stale.png"), "--size", "80x60", scene],
                          env=dict(headless_env(), DISPLAY=":9999"), capture_output=True, text=True, timeout=120)
    if check(proc.returncode == 0, "stale DISPLAY: exit %d: %s" % (proc.returncode, proc.stderr)):
        w, h, _, _ = vf.read_png(os.path.join(work, "stale.png"))
        check((w, h) == (80, 60), "stale DISPLAY: picture is %dx%d" % (w, h))

    # Files that do not load: the library's message, status 1, no window
    # (no display is needed to find out).
    broken = os.path.join(work, "broken.txt")
    vf.write(broken, "Meshes: 1\n\"A\" 0 0\nmany\n")
    status, out, err = view(broken)
    check(status == 1 and "'many' is not a valid integer value" in err and "window" not in err,
          "a broken text model: exit %d, %r" % (status, err))
    status, out, err = view(os.path.join(work, "nothing-here.3ds"))
    check(status == 1 and "Cannot open file" in err, "a missing file: exit %d, %r" % (status, err))
    picture = os.path.join(work, "picture.obj")
    with open(picture, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n not a model")
    status, out, err = view(picture)
    check(status == 1 and err == "ketrel2-view: %s is not a model or skeleton file\n" % picture,
          "not a model: exit %d, %r" % (status, err))
    # --screenshot takes one file: two, or a folder, are usage errors.
    for args in (["--size", "12", "--screenshot"], [], ["--bogus", scene], ["--size", "0", scene],
                 ["--screenshot", os.path.join(work, "two.png"), scene, scene],
                 ["--screenshot", os.path.join(work, "folder.png"), os.path.dirname(scene)]):
        status, out, err = view(*args)
        check(status == 2 and "usage:" in err, "usage error %r: exit %d, %r" % (args, status, err))
    status, out, err = view("--help")
    check(status == 0 and "--screenshot" in out, "--help: exit %d" % status)
    # A screenshot into a folder that does not exist fails cleanly.
    status, out, err = view("--screenshot", os.path.join(work, "no", "such", "dir.png"), scene)
    check(status == 1 and "Cannot create file" in err, "unwritable screenshot: exit %d, %r" % (status, err))
finally:
    shutil.rmtree(work, ignore_errors=True)

finish()
