"""The real demo under Xvfb with its own model: screenshots of the window
show a lit, textured scene (not black, not one colour) whose shadows move
with the light: of screenshots about a second apart, two differ on the floor,
and where they differ one holds about twice the other's colour (lit floor
gets the model's colour twice, shadowed floor once). After five seconds the
caption's frame rate is printed; Esc ends the demo with exit code 0 and the
log holds its two lines.

With KETREL_SCREENSHOT_DIR set, the screenshots are kept there as PNG files.
"""
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
import demo_harness as h  # noqa: E402
from scene_pictures import check_scene, shadow_moves  # noqa: E402

WIDTH, HEIGHT = 800, 600
FLOOR_TOP = 360  # rows below this show the floor in the demo model


def screenshot(window):
    """The window's content as (width, height, bytes RGB, top row first)."""
    result = subprocess.run(["import", "-window", window, "-depth", "8", "ppm:-"], capture_output=True)
    if result.returncode != 0:
        h.fail("import failed: %s" % result.stderr.decode(errors="replace"))
    data = result.stdout
    match = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
    if not match:
        h.fail("import did not give a PPM picture")
    width, height = int(match.group(1)), int(match.group(2))
    pixels = data[match.end():]
    if (width, height) != (WIDTH, HEIGHT) or len(pixels) != width * height * 3:
        h.fail("screenshot is %dx%d with %d bytes" % (width, height, len(pixels)))
    return pixels


demo = h.Demo()
try:
    started = time.time()
    demo.start()
    window = demo.window()
    h.wait_for_frame_rate_caption(demo, window, within=5.0)
    shots = []
    for k in range(4):
        if k:
            time.sleep(1.0)
        shots.append(screenshot(window))
        check_scene(shots[-1], "screenshot %d" % (k + 1))
    keep = os.environ.get("KETREL_SCREENSHOT_DIR")
    if keep:
        os.makedirs(keep, exist_ok=True)
        for k, pixels in enumerate(shots):
            ppm = b"P6 %d %d 255\n" % (WIDTH, HEIGHT) + pixels
            subprocess.run(["convert", "ppm:-", os.path.join(keep, "shot%d.png" % (k + 1))], input=ppm, check=True)
    best = max((shadow_moves(shots[k], shots[k + 1], WIDTH, HEIGHT, FLOOR_TOP) + (k,) for k in range(3)), key=lambda r: r[1])
    changed, doubled, pair = best
    print("screenshots %d and %d: %d floor pixels changed, %d of them by a factor of two" %
          (pair + 1, pair + 2, changed, doubled))
    if doubled < 400 or doubled * 2 < changed:
        h.fail("the shadows did not move between screenshots a second apart "
               "(%d floor pixels changed, %d by a factor of two)" % (changed, doubled))

    # The frame rate the caption shows once five seconds have passed.
    time.sleep(max(0.0, 5.2 - (time.time() - started)))
    caption = demo.caption(window)
    print("caption after %.1f s: %r" % (time.time() - started, caption))
    if not re.match(r"^Ketrel2 Demo   \[\d+ FPS\]$", caption or ""):
        h.fail("unexpected caption %r" % caption)

    h.send_keys(window, "Escape")
    code = demo.wait()
    if code != 0:
        h.fail("exit code %d after Esc; stderr: %s" % (code, demo.stderr()))
    demo.check_two_log_lines()
    h.finish()
finally:
    demo.cleanup()
