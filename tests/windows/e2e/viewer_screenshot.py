"""ketrel2-view --screenshot of the Windows build under Wine (a hidden
window with a WGL context; nothing is shown) against the Linux build's
(SDL2's offscreen driver) on the same llvmpipe: a 3DS scene gives the same
picture to the byte, and the demo's textured model a picture within the
decoders' JPEG differences (a few levels at colour edges)."""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
import wine  # noqa: E402
from wine import check, fail, finish  # noqa: E402

sys.path.insert(0, os.path.join(wine.SOURCE, "tests", "e2e", "lib"))
import demo_harness  # noqa: E402
import viewer_files as vf  # noqa: E402
from viewer_run import headless_env  # noqa: E402

demo_harness._start_own_display()
prefix = wine.Prefix()
root = tempfile.mkdtemp(prefix="ketrel2-winview-")
try:
    vf.write(os.path.join(root, "yard.3ds"), vf.scene_3ds())
    shutil.copytree(os.path.join(wine.SOURCE, "data", "meshes"), os.path.join(root, "meshes"))
    shutil.copytree(os.path.join(wine.SOURCE, "data", "textures"), os.path.join(root, "textures"))
    for model, size, largest, mean_bound in (("yard.3ds", "320x240", 0, 0.0), ("meshes/test.txt", "400x300", 12, 0.1)):
        linux_png = os.path.join(root, "linux.png")
        windows_png = os.path.join(root, "windows.png")
        linux = subprocess.run([wine.linux_program("ketrel2-view"), "--screenshot", linux_png, "--size", size, model],
                               cwd=root, env=headless_env(), capture_output=True, timeout=120)
        windows = prefix.run(wine.windows_program("ketrel2-view"), "--screenshot", windows_png, "--size", size, model,
                             cwd=root)
        check(linux.returncode == 0, "%s: Linux viewer exit %d: %r" % (model, linux.returncode, linux.stderr))
        check(windows.returncode == 0, "%s: Windows viewer exit %d: %r" % (model, windows.returncode, windows.stderr))
        if linux.returncode or windows.returncode:
            continue
        check(linux.stderr == windows.stderr, "%s: messages %r and %r" % (model, linux.stderr, windows.stderr))
        a, b = vf.read_png(linux_png), vf.read_png(windows_png)
        check(a[:3] == b[:3], "%s: Linux %r, Windows %r" % (model, a[:3], b[:3]))
        if a[:3] != b[:3]:
            continue
        differences = [abs(x - y) for x, y in zip(a[3], b[3])]
        mean = sum(differences) / float(len(differences))
        print("%s %s: largest difference %d, mean %.3f" % (model, size, max(differences), mean))
        check(max(differences) <= largest and mean <= mean_bound,
              "%s: the pictures differ by up to %d, %.3f on average" % (model, max(differences), mean))
        keep = os.environ.get("KETREL_SCREENSHOT_DIR")
        if keep:
            os.makedirs(keep, exist_ok=True)
            shutil.copy(windows_png, os.path.join(keep, "windows-view-%s.png" % os.path.basename(model)))
    finish()
finally:
    shutil.rmtree(root, ignore_errors=True)
