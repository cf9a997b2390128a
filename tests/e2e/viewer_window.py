"""ketrel2-view in a real window on an X server of the test's own: the
window's caption names the file and its triangles, and shows a frame rate
while frames are drawn (L sets the light circling, which draws without
end; L again stops it and the rate goes); a left drag turns the model (the picture changes) and F frames it
again (the first picture comes back); S and W change the picture; the
window follows a resize; Esc, and in a second run closing the window, end
the viewer with exit code 0."""
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
import demo_harness as h  # noqa: E402  (the display of its own, keys sent to a window)
from viewer_run import caption, find_window  # noqa: E402

BUILD = os.environ.get("KETREL_BUILD_DIR", "build/dev")
SOURCE = os.environ.get("KETREL_SOURCE_DIR", ".")
VIEW = os.path.abspath(os.path.join(BUILD, "ketrel2-view"))
CAPTION = "ketrel2-view - test.txt - 264 triangles"


def screenshot(window):
    """(width, height, RGB bytes) of the window's content."""
    result = subprocess.run(["import", "-window", window, "-depth", "8", "ppm:-"], capture_output=True)
    if result.returncode != 0:
        h.fail("import failed: %s" % result.stderr.decode(errors="replace"))
    match = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", result.stdout)
    if not match:
        h.fail("import did not give a PPM picture")
    return int(match.group(1)), int(match.group(2)), result.stdout[match.end():]


def share_changed(a, b, step=3):
    """The share of pixels (every `step`th) that differ by more than 24 in
    some channel."""
    pixels = min(len(a), len(b)) // 3
    changed = sum(1 for p in range(0, pixels, step)
                  if max(abs(a[3 * p + k] - b[3 * p + k]) for k in range(3)) > 24)
    return changed / float(len(range(0, pixels, step)))


def wait_picture(window, reference, changed, threshold, timeout=20.0):
    """Screenshots until the picture differs from `reference` in at least
    `threshold` of its pixels (changed) or in at most that share (not
    changed): the viewer draws the new view within a few frames, but a
    loaded machine may take its time. Returns (picture, share)."""
    deadline = time.time() + timeout
    while True:
        _, _, picture = screenshot(window)
        share = share_changed(reference, picture)
        if (share >= threshold) if changed else (share <= threshold):
            return picture, share
        if time.time() > deadline:
            return picture, share
        time.sleep(0.1)


h.check_environment()  # an Xvfb of this test's own
data = os.path.join(SOURCE, "data")
stderr_file = tempfile.TemporaryFile()
process = subprocess.Popen([VIEW, "--textures", os.path.join(data, "textures"), os.path.join(data, "meshes", "test.txt")],
                           stdout=subprocess.DEVNULL, stderr=stderr_file)
try:
    window = find_window(process, 60.0, errors=stderr_file)
    # The caption: the base first. A still window draws nothing, so the
    # frame rate shows once the circling light keeps frames coming.
    def wait_caption(pattern, what, timeout=20.0):
        deadline = time.time() + timeout
        while time.time() < deadline:
            text = caption(window)
            if not seen or seen[-1] != text:
                seen.append(text)
            match = re.match(pattern, text)
            if match:
                return match
            time.sleep(0.05)
        h.fail("%s within %g s; captions seen: %r" % (what, timeout, seen))

    seen = []
    wait_caption(r"^" + re.escape(CAPTION), "no caption")
    if not (seen[0] == CAPTION or seen[0].startswith(CAPTION + "   [")):
        h.fail("first caption %r, expected %r" % (seen[0], CAPTION))
    h.send_keys(window, "l")
    wait_caption(r"^" + re.escape(CAPTION) + r"   \[[1-9]\d* FPS\]$", "no frame-rate caption")
    h.send_keys(window, "l")
    wait_caption(r"^" + re.escape(CAPTION) + r"$", "the frame rate stays once the light stands still")
    print("captions: %r" % seen)

    width, height, first = screenshot(window)
    if (width, height) != (1024, 768):
        h.fail("window content is %dx%d, expected 1024x768" % (width, height))

    # Left drag across the window: the model turns.
    subprocess.run(["xdotool", "mousemove", "--window", window, "500", "380", "mousedown", "1"], check=True)
    for x in range(520, 741, 20):
        subprocess.run(["xdotool", "mousemove", "--window", window, str(x), "400"], check=True)
        time.sleep(0.02)
    subprocess.run(["xdotool", "mouseup", "1"], check=True)
    turned, changed = wait_picture(window, first, True, 0.05)
    print("after the drag %.1f%% of the pixels changed" % (100 * changed))
    if changed < 0.05:
        h.fail("a left drag changed only %.1f%% of the picture" % (100 * changed))

    # F frames the model again: the first picture (the light stands still).
    h.send_keys(window, "f")
    framed, back = wait_picture(window, first, False, 0.01)
    print("after F %.2f%% of the pixels differ from the first picture" % (100 * back))
    if back > 0.01:
        h.fail("F did not bring the first view back: %.1f%% differ" % (100 * back))

    # Right and middle drags pan, the wheel zooms; F brings the view back.
    gestures = (("right drag", [["mousedown", "3"]] + [["mousemove", "--window", window, str(x), "380"]
                                                       for x in range(520, 700, 20)] + [["mouseup", "3"]]),
                ("middle drag", [["mousedown", "2"]] + [["mousemove", "--window", window, "500", str(y)]
                                                        for y in range(400, 560, 20)] + [["mouseup", "2"]]),
                ("wheel", [["click", "--repeat", "3", "--delay", "30", "4"]]))
    for what, steps in gestures:
        subprocess.run(["xdotool", "mousemove", "--window", window, "500", "380"], check=True)
        for step in steps:
            subprocess.run(["xdotool"] + step, check=True)
            time.sleep(0.02)
        _, changed = wait_picture(window, framed, True, 0.05)
        print("%s: %.1f%% of the pixels changed" % (what, 100 * changed))
        if changed < 0.05:
            h.fail("a %s changed only %.1f%% of the picture" % (what, 100 * changed))
        h.send_keys(window, "f")
        _, back = wait_picture(window, framed, False, 0.01)
        if back > 0.01:
            h.fail("F did not bring the view back after the %s: %.1f%% differ" % (what, 100 * back))

    # S (shadows off) and W (wireframe) each change the picture; pressed
    # again they bring it back.
    for key, what in (("s", "shadows off"), ("w", "wireframe")):
        h.send_keys(window, key)
        _, changed = wait_picture(window, framed, True, 0.002)
        print("%s: %.2f%% of the pixels changed" % (what, 100 * changed))
        if changed < 0.002:
            h.fail("%s did not change the picture" % what)
        h.send_keys(window, key)
        _, back = wait_picture(window, framed, False, 0.0)
        if back > 0.0:
            h.fail("%s pressed again left %.2f%% of the picture changed" % (what, 100 * back))

    # A resize: the picture follows the new size, the model stays centred.
    subprocess.run(["xdotool", "windowsize", window, "640", "480"], check=True)
    deadline = time.time() + 20
    while True:
        width, height, small = screenshot(window)
        centre = small[(240 * 640 + 320) * 3:(240 * 640 + 320) * 3 + 3] if (width, height) == (640, 480) else None
        if centre and max(abs(centre[k] - (41, 46, 56)[k]) for k in range(3)) > 8 or time.time() > deadline:
            break
        time.sleep(0.1)
    if (width, height) != (640, 480):
        h.fail("after the resize the window is %dx%d" % (width, height))
    print("centre pixel after the resize: %r" % (tuple(centre),))
    if max(abs(centre[k] - (41, 46, 56)[k]) for k in range(3)) <= 8:
        h.fail("the model is not in the middle of the resized window")

    h.send_keys(window, "Escape")
    try:
        code = process.wait(timeout=20)
    except subprocess.TimeoutExpired:
        h.fail("the viewer did not end within 20 s of Esc")
    if code != 0:
        stderr_file.seek(0)
        h.fail("exit code %d after Esc: %s" % (code, stderr_file.read().decode(errors="replace")))
    stderr_file.seek(0)
    messages = stderr_file.read().decode(errors="replace")
    if messages:
        h.fail("the viewer printed: %r" % messages)
finally:
    if process.poll() is None:
        process.kill()
        process.wait()

# --screenshot under this X server (into a hidden window, larger than the
# screen) gives the picture it gives with no display at all.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
import viewer_files as vf  # noqa: E402

shots = tempfile.mkdtemp(prefix="ketrel2-view-shots-")
pictures = []
for label, env in (("under X", dict(os.environ)),
                   ("without a display", {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "SDL_VIDEODRIVER")})):
    out = os.path.join(shots, "%d.png" % len(pictures))
    result = subprocess.run([VIEW, "--screenshot", out, "--size", "1600x1200", "--textures", os.path.join(data, "textures"),
                             os.path.join(data, "meshes", "test.txt")], env=env, capture_output=True, text=True,
                            timeout=120)
    if result.returncode != 0:
        h.fail("--screenshot %s: exit %d: %s" % (label, result.returncode, result.stderr))
    width, height, channels, pixels = vf.read_png(out)
    if (width, height) != (1600, 1200):
        h.fail("--screenshot %s gave %dx%d" % (label, width, height))
    pictures.append(pixels if channels == 3 else b"".join(pixels[i:i + 3] for i in range(0, len(pixels), 4)))
differ = share_changed(pictures[0], pictures[1])
print("screenshots under X and without a display differ in %.3f%% of the pixels" % (100 * differ))
if differ > 0.001:
    h.fail("the screenshot under X differs from the one without a display in %.2f%%" % (100 * differ))

# Closing the window (the window manager's close request) ends it with 0 too.
close_errors = tempfile.TemporaryFile()
process = subprocess.Popen([VIEW, os.path.join(data, "meshes", "test.txt")], stdout=subprocess.DEVNULL,
                           stderr=close_errors)
try:
    window = find_window(process, 60.0, errors=close_errors)
    h.send_close_request(window)
    try:
        code = process.wait(timeout=20)
    except subprocess.TimeoutExpired:
        h.fail("the viewer did not end within 20 s of the close request")
    if code != 0:
        h.fail("exit code %d after closing the window" % code)
finally:
    if process.poll() is None:
        process.kill()
        process.wait()
print("all checks passed")
