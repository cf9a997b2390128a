"""The Windows ketrel2-view under Wine in a real window: the caption names
the file and its triangles, the client area is the asked size (the frame
is added around it), S changes the picture (the keys reach the window
procedure as virtual-key codes), and Esc ends the viewer with exit code 0."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
import wine  # noqa: E402
from wine import check, fail, finish  # noqa: E402

sys.path.insert(0, os.path.join(wine.SOURCE, "tests", "e2e", "lib"))
import demo_harness  # noqa: E402

CAPTION = "ketrel2-view - test.txt - 264 triangles"

demo_harness._start_own_display()
prefix = wine.Prefix()
root = tempfile.mkdtemp(prefix="ketrel2-winviewwin-")
try:
    for name in ("meshes", "textures"):
        shutil.copytree(os.path.join(wine.SOURCE, "data", name), os.path.join(root, name))
    errors = open(os.path.join(root, "stderr.txt"), "w+")
    process = prefix.start(wine.windows_program("ketrel2-view"), "--size", "640x480", "meshes/test.txt", cwd=root,
                           stderr=errors)
    window = wine.find_window("^ketrel2-view - ", process, timeout=60)
    if window is None:
        errors.seek(0)
        fail("no viewer window; exit code %r, stderr: %s" % (process.poll(), errors.read()))
    deadline = time.time() + 10
    while time.time() < deadline and not (wine.window_name(window) or "").startswith(CAPTION):
        time.sleep(0.05)
    name = wine.window_name(window) or ""
    check(name.startswith(CAPTION), "caption %r" % name)
    check(wine.window_size(window) == (640, 480), "client area %r, asked 640x480" % (wine.window_size(window),))
    time.sleep(0.5)
    _, _, before = wine.screenshot(window)
    demo_harness.send_keys(window, "w")
    changed = False
    deadline = time.time() + 10
    while time.time() < deadline and not changed:
        time.sleep(0.2)
        _, _, after = wine.screenshot(window)
        changed = after != before
    check(changed, "W did not change the picture")
    demo_harness.send_keys(window, "Escape")
    try:
        code = process.wait(timeout=30)
    except subprocess.TimeoutExpired:
        fail("the viewer did not end within 30 s of Esc")
    errors.seek(0)
    check(code == 0, "exit code %d after Esc; stderr: %s" % (code, errors.read()))
    finish()
finally:
    shutil.rmtree(root, ignore_errors=True)
