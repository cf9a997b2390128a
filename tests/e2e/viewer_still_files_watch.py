"""ketrel2-view in a real window on an X server of the test's own, with two
files named (copies of the demo's model, a.txt and b.txt) and --watch:
once its first picture is up, a still window uses under 1% of a core over
3 s (its processor time read from /proc); Page Down shows the second file
("2/2" and its name in the caption) and Page Up the first again; the shown
file rewritten on disk (with one mesh fewer) is loaded again by itself and
the caption's triangle count follows; Esc ends with exit code 0."""
import os
import re
import shutil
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
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """User and system time the process has used so far."""
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / float(TICKS)


def wait_caption(window, pattern, timeout=20.0):
    """Waits for a caption matching `pattern`; returns it, or fails with the
    captions seen."""
    deadline = time.time() + timeout
    seen = []
    while time.time() < deadline:
        text = caption(window)
        if not seen or seen[-1] != text:
            seen.append(text)
        if re.match(pattern, text):
            return text
        time.sleep(0.05)
    h.fail("no caption matching %r within %g s; seen: %r" % (pattern, timeout, seen))


h.check_environment()  # an Xvfb of this test's own
work = tempfile.mkdtemp(prefix="ketrel2-view-files-")
try:
    data = os.path.join(SOURCE, "data")
    with open(os.path.join(data, "meshes", "test.txt"), "rb") as original:
        model = original.read()
    for name in ("a.txt", "b.txt"):
        with open(os.path.join(work, name), "wb") as copy:
            copy.write(model)
    stderr_file = tempfile.TemporaryFile()
    process = subprocess.Popen([VIEW, "--watch", "--textures", os.path.join(data, "textures"),
                                os.path.join(work, "a.txt"), os.path.join(work, "b.txt")],
                               stdout=subprocess.DEVNULL, stderr=stderr_file)
    try:
        window = find_window(process, 60.0, errors=stderr_file)
        first = wait_caption(window, r"^ketrel2-view - 1/2 - a\.txt - (\d+) triangles")
        triangles = int(re.search(r"(\d+) triangles", first).group(1))
        print("caption: %r" % first)

        # Still: the first frame (and the driver's first-use work) is done
        # once the caption has shown the frames of a second and then lost
        # its frame-rate part (a second without frames).
        wait_caption(window, r"^ketrel2-view - 1/2 - a\.txt - \d+ triangles   \[\d+ FPS\]$")
        wait_caption(window, r"^ketrel2-view - 1/2 - a\.txt - \d+ triangles$")
        before = cpu_seconds(process.pid)
        time.sleep(3.0)
        used = cpu_seconds(process.pid) - before
        print("processor time while still: %.3f s over 3 s (%.2f%% of a core)" % (used, used / 3 * 100))
        if used >= 0.03:
            h.fail("a still window used %.3f s of processor time in 3 s (%.1f%% of a core)" % (used, used / 3 * 100))

        h.send_keys(window, "Next")
        print("after Page Down: %r" % wait_caption(window, r"^ketrel2-view - 2/2 - b\.txt - %d triangles" % triangles))
        h.send_keys(window, "Prior")
        wait_caption(window, r"^ketrel2-view - 1/2 - a\.txt - %d triangles" % triangles)

        # The shown file rewritten without its last mesh: fewer triangles,
        # picked up without a key. Written beside and renamed over it, as
        # editors and safe writes do.
        text = model.decode("latin-1")
        header = re.search(r"(?m)^Meshes:\s*(\d+)", text)
        materials = re.search(r"(?m)^Materials:", text)
        if not header or not materials:
            h.fail("the demo model's layout is not as this test expects")
        # Each mesh starts with its quoted name; the last one goes.
        starts = [m.start() for m in re.finditer(r'(?m)^"', text[:materials.start()])]
        if len(starts) < 2:
            h.fail("the demo model has fewer than two meshes")
        count = int(header.group(1))
        cut = text[:header.start(1)] + str(count - 1) + text[header.end(1):starts[-1]] + text[materials.start():]
        fresh = os.path.join(work, "a.txt.new")
        with open(fresh, "wb") as out:
            out.write(cut.encode("latin-1"))
        os.replace(fresh, os.path.join(work, "a.txt"))
        reloaded = wait_caption(window, r"^ketrel2-view - 1/2 - a\.txt - (?!%d )\d+ triangles" % triangles)
        print("after the rewrite: %r" % reloaded)
        fewer = int(re.search(r"(\d+) triangles", reloaded).group(1))
        if not 0 < fewer < triangles:
            h.fail("after the rewrite %d triangles, before %d" % (fewer, triangles))

        h.send_keys(window, "Escape")
        status = process.wait(timeout=30)
        stderr_file.seek(0)
        said = stderr_file.read().decode(errors="replace")
        if status != 0:
            h.fail("exit %d; stderr %r" % (status, said))
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
finally:
    shutil.rmtree(work, ignore_errors=True)

print("all checks passed")
