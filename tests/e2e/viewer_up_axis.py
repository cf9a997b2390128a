"""ketrel2-view stands motion captures up: a BVH file's y axis points up on
the screen by default (its figure is taller than wide, from the hips down
to the feet), `--up z` lays it down as a z-up model would be shown, and a
model's own default stays z (the demo's model is the same picture with
`--up z` as without). Headless screenshots."""
import os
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
BACKGROUND = (41, 46, 56)
FIGURE = os.path.join(SOURCE, "tests", "fixtures", "bvh", "branching.bvh")


def shot(out, *args):
    proc = subprocess.run([VIEW, "--screenshot", out, "--size", "320x320"] + list(args), env=headless_env(),
                          capture_output=True, text=True, timeout=120)
    if not check(proc.returncode == 0, "%s: exit %d: %s" % (args, proc.returncode, proc.stderr.strip())):
        return None
    return vf.read_png(out)


def extent(picture):
    """Width and height of the pixels that differ from the background."""
    w, h, channels, pixels = picture
    xs, ys = [], []
    for y in range(h):
        for x in range(w):
            p = pixels[(y * w + x) * channels:(y * w + x) * channels + 3]
            if max(abs(p[k] - BACKGROUND[k]) for k in range(3)) > 8:
                xs.append(x)
                ys.append(y)
    return (max(xs) - min(xs) + 1, max(ys) - min(ys) + 1) if xs else (0, 0)


with tempfile.TemporaryDirectory() as d:
    upright = shot(os.path.join(d, "default.png"), "--frame", "1", FIGURE)
    lying = shot(os.path.join(d, "z.png"), "--frame", "1", "--up", "z", FIGURE)
    asked = shot(os.path.join(d, "y.png"), "--frame", "1", "--up", "y", FIGURE)
    if upright and lying and asked:
        (uw, uh), (lw, lh) = extent(upright), extent(lying)
        print("BVH figure: %dx%d standing, %dx%d with --up z" % (uw, uh, lw, lh))
        check(uh > 1.2 * uw, "the figure does not stand: %dx%d" % (uw, uh))
        check(lw > lh, "with --up z the figure should lie: %dx%d" % (lw, lh))
        check(asked[3] == upright[3], "--up y differs from a BVH file's default")
    model = os.path.join(SOURCE, "data", "meshes", "test.txt")
    plain = shot(os.path.join(d, "model.png"), model)
    z = shot(os.path.join(d, "model-z.png"), "--up", "z", model)
    if plain and z:
        check(plain[3] == z[3], "a model's default up axis is not z")
    status = subprocess.run([VIEW, "--up", "x", FIGURE], env=headless_env(), capture_output=True, text=True)
    check(status.returncode == 2 and "--up takes z or y" in status.stderr, "--up x: %d %r"
          % (status.returncode, status.stderr))
finish()
