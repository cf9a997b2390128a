"""The Windows demo under Wine, in a real window on an X server of its own:
the caption "Ketrel2 Demo", a client area of 792 x 573 (the outer size is
800 x 600, as the window is created), the frame-rate caption within a few
seconds, screenshots that pass the Linux demo's picture checks (a lit,
textured scene whose shadows move with the light), and Esc, tapped and
released before the next frame, ends the run with exit code 0 and the two
lines of ketrel2-demo.log beside the executable (not in the working folder).
"""
import os
import re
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
from scene_pictures import check_scene, shadow_moves  # noqa: E402

CLIENT = (792, 573)
# The viewport is the requested 800 x 600 with its origin at the client's
# bottom left: the rows above the client's top are cut, so the floor starts
# 27 rows higher in the screenshot than in the Linux demo's.
FLOOR_TOP = 360 - (600 - CLIENT[1])

demo_harness._start_own_display()
prefix = wine.Prefix()
root = tempfile.mkdtemp(prefix="ketrel2-windemo-")
try:
    bin_dir = os.path.join(root, "bin")
    work = os.path.join(root, "work")
    os.makedirs(bin_dir)
    shutil.copy(wine.windows_program("ketrel2-demo"), bin_dir)
    shutil.copytree(os.path.join(wine.SOURCE, "data", "meshes"), os.path.join(work, "meshes"))
    shutil.copytree(os.path.join(wine.SOURCE, "data", "textures"), os.path.join(work, "textures"))
    errors = open(os.path.join(root, "stderr.txt"), "w+")
    started = time.time()
    process = prefix.start(os.path.join(bin_dir, "ketrel2-demo.exe"), cwd=work, stderr=errors)
    window = wine.find_window("^Ketrel2 Demo", process, timeout=60)
    if window is None:
        errors.seek(0)
        fail("no demo window; exit code %r, stderr: %s" % (process.poll(), errors.read()))
    print("window after %.1f s" % (time.time() - started))
    size = wine.window_size(window)
    check(size == CLIENT, "client area %r, expected %r" % (size, CLIENT))

    pattern = re.compile(r"^Ketrel2 Demo   \[(\d+) FPS\]$")
    caption = None
    deadline = time.time() + 20
    while time.time() < deadline:
        caption = wine.window_name(window)
        match = pattern.match(caption or "")
        if match and int(match.group(1)) > 0:
            break
        time.sleep(0.05)
    else:
        fail("no frame-rate caption above 0 FPS within 20 s; last caption %r" % caption)
    print("caption %r" % caption)

    shots = []
    for k in range(4):
        if k:
            time.sleep(1.0)
        width, height, pixels = wine.screenshot(window)
        check((width, height) == CLIENT, "screenshot of %dx%d" % (width, height))
        check_scene(pixels, "screenshot %d" % (k + 1))
        shots.append(pixels)
    keep = os.environ.get("KETREL_SCREENSHOT_DIR")
    if keep:
        os.makedirs(keep, exist_ok=True)
        ppm = b"P6 %d %d 255\n" % CLIENT + shots[0]
        subprocess.run(["convert", "ppm:-", os.path.join(keep, "windows-demo.png")], input=ppm, check=True)
    changed, doubled, pair = max((shadow_moves(shots[k], shots[k + 1], CLIENT[0], CLIENT[1], FLOOR_TOP) + (k,)
                                  for k in range(3)), key=lambda r: r[1])
    print("screenshots %d and %d: %d floor pixels changed, %d by a factor of two" % (pair + 1, pair + 2, changed, doubled))
    check(doubled >= 400 and doubled * 2 >= changed, "the shadows did not move with the light")

    demo_harness.send_keys(window, "Escape")
    try:
        code = process.wait(timeout=30)
    except subprocess.TimeoutExpired:
        fail("the demo did not end within 30 s of Esc")
    errors.seek(0)
    check(code == 0, "exit code %d after Esc; stderr: %s" % (code, errors.read()))
    log = os.path.join(bin_dir, "ketrel2-demo.log")
    check(os.path.exists(log), "no ketrel2-demo.log beside the executable: %r" % os.listdir(bin_dir))
    check(not [n for n in os.listdir(work) if n.endswith(".log")], "a log in the working folder")
    with open(log, "rb") as f:
        text = f.read().decode("ascii")
    lines = demo_harness.LOG_LINE.findall(text)
    check([(m, p) for _, m, p in lines] == [("Starting Application", "Initialization"),
                                           ("Terminating Application", "Finalization")],
          "log lines %r" % text)
    check("".join("STATUS INFO : @ %s MSG : %s IN : %s\r\n" % l for l in lines) == text, "log text %r" % text)
    finish()
finally:
    shutil.rmtree(root, ignore_errors=True)
