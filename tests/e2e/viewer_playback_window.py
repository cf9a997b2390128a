"""ketrel2-view playing a BVH file in a real window on an X server of the
test's own: it starts playing (the caption shows the frame running), Home
shows the rest pose, Right and Left step one frame (pausing), Space plays
again, B hides the bone lines and joints and shows them again, Esc ends with exit 0
and nothing printed."""
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
import animation_files as af  # noqa: E402
import demo_harness as h  # noqa: E402  (the display of its own, keys sent to a window)
from viewer_run import caption, find_window  # noqa: E402

BUILD = os.environ.get("KETREL_BUILD_DIR", "build/dev")
VIEW = os.path.abspath(os.path.join(BUILD, "ketrel2-view"))
BASE = "ketrel2-view - walk.bvh - 0 triangles"


def status(window):
    """The animation's part of the caption (between the base and the rate)."""
    text = caption(window)
    match = re.match(r"^" + re.escape(BASE) + r"(?: - (.*?))?(?:   \[\d+ FPS\])?$", text)
    if not match:
        h.fail("caption %r does not start with %r" % (text, BASE))
    return match.group(1) or ""


def wait_status(window, wanted, timeout=10.0):
    """Waits for a status matching the regular expression `wanted`; returns
    every status seen meanwhile."""
    deadline = time.time() + timeout
    seen = []
    while time.time() < deadline:
        now = status(window)
        if not seen or seen[-1] != now:
            seen.append(now)
        if re.match("^" + wanted + "$", now):
            return seen
        time.sleep(0.02)
    h.fail("no caption status %r within %g s; seen %r" % (wanted, timeout, seen))


def screenshot(window):
    result = subprocess.run(["import", "-window", window, "-depth", "8", "ppm:-"], capture_output=True)
    match = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", result.stdout)
    if result.returncode != 0 or not match:
        h.fail("import failed: %s" % result.stderr.decode(errors="replace"))
    return result.stdout[match.end():]


def share_changed(a, b):
    changed = sum(1 for i in range(0, min(len(a), len(b)), 3)
                  if max(abs(a[i + k] - b[i + k]) for k in range(3)) > 24)
    return changed / float(len(a) // 3)


h.check_environment()
work = tempfile.mkdtemp(prefix="ketrel2-playback-window-")
bvh = os.path.join(work, "walk.bvh")
with open(bvh, "w") as f:
    f.write(af.walking_bvh())
stderr_file = tempfile.TemporaryFile()
# Two frames a second, so that each frame stays a while in the caption.
process = subprocess.Popen([VIEW, "--size", "400x300", "--fps", "2", bvh], stdout=subprocess.DEVNULL,
                           stderr=stderr_file)
try:
    window = find_window(process, 20.0, errors=stderr_file)
    # Playing from the start: the frames run through 1, 2, 3 and round (the
    # window may show up late on a loaded machine, so from the next frame 1).
    wait_status(window, r"frame [12] of 1-3 \(playing\)")
    wait_status(window, r"frame 1 of 1-3 \(playing\)")
    seen = wait_status(window, r"frame 3 of 1-3 \(playing\)")
    print("while playing: %r" % seen)
    if "frame 2 of 1-3 (playing)" not in seen:
        h.fail("frame 2 was not shown on the way: %r" % seen)

    h.send_keys(window, "Home")
    wait_status(window, "rest pose")
    time.sleep(0.5)
    rest = screenshot(window)
    for key, wanted in (("Right", "frame 1 of 1-3 \\(paused\\)"), ("Right", "frame 2 of 1-3 \\(paused\\)"),
                        ("Right", "frame 3 of 1-3 \\(paused\\)"), ("Right", "frame 1 of 1-3 \\(paused\\)"),
                        ("Left", "frame 3 of 1-3 \\(paused\\)")):
        h.send_keys(window, key)
        wait_status(window, wanted)
    time.sleep(0.5)
    third = screenshot(window)
    moved = share_changed(rest, third)
    print("rest pose against frame 3: %.2f%% of the pixels changed" % (100 * moved))
    if moved < 0.002:
        h.fail("frame 3 looks like the rest pose")

    # B hides the lines and joints, B again brings them back.
    h.send_keys(window, "b")
    time.sleep(0.5)
    hidden = screenshot(window)
    gone = share_changed(third, hidden)
    print("B: %.2f%% of the pixels changed" % (100 * gone))
    if gone < 0.001:
        h.fail("B did not hide the bone lines")
    h.send_keys(window, "b")
    time.sleep(0.5)
    if share_changed(third, screenshot(window)) > 0.0005:
        h.fail("B again did not bring the same picture back")

    h.send_keys(window, "space")
    wait_status(window, r"frame \d of 1-3 \(playing\)")

    h.send_keys(window, "Escape")
    try:
        code = process.wait(timeout=20)
    except subprocess.TimeoutExpired:
        h.fail("the viewer did not end within 20 s of Esc")
    stderr_file.seek(0)
    messages = stderr_file.read().decode(errors="replace")
    if code != 0 or messages:
        h.fail("exit code %d, messages %r" % (code, messages))
    print("all checks passed")
finally:
    if process.poll() is None:
        process.kill()
        process.wait()
