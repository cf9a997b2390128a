"""ketrel2-view opens glTF in a real window on an X server of the test's
own: the demo's model written as a .glb, alone in its folder (its pictures
inside it), shows with the caption naming the file and its triangles and
draws the picture that the same model as a text file draws with the
pictures' own files; Esc ends the viewer with exit code 0."""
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
CONVERT = os.path.abspath(os.path.join(BUILD, "ketrel2-convert"))


def screenshot(window):
    """The RGB bytes of the window's content."""
    result = subprocess.run(["import", "-window", window, "-depth", "8", "ppm:-"], capture_output=True)
    if result.returncode != 0:
        h.fail("import failed: %s" % result.stderr.decode(errors="replace"))
    match = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", result.stdout)
    if os.environ.get("KETREL_SCREENSHOT_DIR"):
        global shots
        shots += 1
        with open(os.path.join(os.environ["KETREL_SCREENSHOT_DIR"], "viewer_gltf_%d.ppm" % shots), "wb") as f:
            f.write(result.stdout)
    return result.stdout[match.end():]


shots = 0


def share_changed(a, b, step=3):
    pixels = min(len(a), len(b)) // 3
    changed = sum(1 for p in range(0, pixels, step)
                  if max(abs(a[3 * p + k] - b[3 * p + k]) for k in range(3)) > 24)
    return changed / float(len(range(0, pixels, step)))


def drawn(picture, step=3):
    """The share of pixels that are not black."""
    pixels = len(picture) // 3
    lit = sum(1 for p in range(0, pixels, step) if max(picture[3 * p:3 * p + 3]) > 24)
    return lit / float(len(range(0, pixels, step)))


def show(arguments, expected_caption):
    """Opens the viewer, waits for its caption, takes the picture once it is
    steady and ends it with Esc; returns the picture."""
    errors = tempfile.TemporaryFile()
    process = subprocess.Popen([VIEW] + arguments, stdout=subprocess.DEVNULL, stderr=errors)
    try:
        window = find_window(process, 60.0, errors=errors)
        deadline = time.time() + 20
        text = ""
        while time.time() < deadline:
            text = caption(window)
            if text.startswith(expected_caption):
                break
            time.sleep(0.05)
        if not text.startswith(expected_caption):
            h.fail("caption %r, expected %r" % (text, expected_caption))
        # A picture drawn (not all black) and the same twice in a row: the
        # first frames are done.
        picture = screenshot(window)
        deadline = time.time() + 30
        while time.time() < deadline:
            time.sleep(0.1)
            again = screenshot(window)
            if drawn(again) > 0.05 and share_changed(picture, again) == 0:
                break
            picture = again
        if drawn(picture) <= 0.05:
            h.fail("ketrel2-view %s drew nothing within 30 s" % arguments[-1])
        h.send_keys(window, "Escape")
        code = process.wait(timeout=20)
        if code != 0:
            errors.seek(0)
            h.fail("ketrel2-view %s ended with %d: %s" % (arguments[-1], code, errors.read().decode(errors="replace")))
        return picture
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()


h.check_environment()
data = os.path.join(SOURCE, "data")
with tempfile.TemporaryDirectory(prefix="ketrel2-view-gltf-") as folder:
    glb = os.path.join(folder, "demo.glb")
    result = subprocess.run([CONVERT, os.path.join(data, "meshes", "test.txt"), glb], capture_output=True, text=True)
    if result.returncode != 0:
        h.fail("ketrel2-convert: %s" % result.stderr)
    if sorted(os.listdir(folder)) != ["demo.glb"]:
        h.fail("the folder holds more than the .glb: %r" % os.listdir(folder))
    from_gltf = show([glb], "ketrel2-view - demo.glb - 264 triangles")
    # What the .glb holds as a text model (ambient colours and the wall's
    # bump map are not in glTF), its pictures from the demo's files.
    flat = os.path.join(folder, "flat", "test.txt")
    os.makedirs(os.path.dirname(flat))
    result = subprocess.run([CONVERT, glb, flat], capture_output=True, text=True)
    if result.returncode != 0:
        h.fail("ketrel2-convert %s %s: %s" % (glb, flat, result.stderr))
    from_text = show(["--textures", os.path.join(data, "textures"), flat], "ketrel2-view - test.txt - 264 triangles")
    # The same model where no picture is found: what the textures change.
    bare = os.path.join(folder, "bare", "test.txt")
    os.makedirs(os.path.dirname(bare))
    with open(os.path.join(data, "meshes", "test.txt"), "rb") as source, open(bare, "wb") as copy:
        copy.write(source.read())
    untextured = show([bare], "ketrel2-view - test.txt - 264 triangles")
differ = share_changed(from_gltf, from_text)
without = share_changed(untextured, from_text)
print("the .glb's picture differs from the text model's in %.1f%% of its pixels; the text model without its "
      "textures in %.1f%%" % (100 * differ, 100 * without))
if without < 0.05:
    h.fail("the textures change only %.1f%% of the picture: the comparison shows nothing" % (100 * without))
if differ > 0.01:
    h.fail("the .glb's picture differs from the text model's in %.1f%% of its pixels (without textures: %.1f%%)"
           % (100 * differ, 100 * without))
h.finish()
