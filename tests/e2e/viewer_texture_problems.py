"""ketrel2-view reports a map that fails once, however many materials name
it: a model of 6,000 materials, half naming a picture that is not there and
half one that is no picture, is drawn (no display: offscreen) with two lines
on standard error, each naming the first material and how many more the
same thing befell."""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
from checks import check, finish  # noqa: E402
from viewer_run import headless_env  # noqa: E402

BUILD = os.environ.get("KETREL_BUILD_DIR", "build/dev")
VIEW = os.path.abspath(os.path.join(BUILD, "ketrel2-view"))
HALF = 3000


def model():
    lines = ["Many materials, two failing maps", "Meshes: 1", '"Tri" 0 0', "3",
             "0 0 0 0 0 0 -1", "1 1 0 0 1 0 -1", "2 0 1 0 0 1 -1", "1", "0 0 1", "1", "0 0 1 2 0 0 0",
             "Materials: %d" % (2 * HALF)]
    for i in range(2 * HALF):
        picture = "gone.png" if i < HALF else "broken.png"
        lines += ['"M%d"' % i, "0.3 0.3 0.3 1", "1 1 1 1", "0 0 0 1", "0 0 0 1", "0", "0", '"%s"' % picture, '""']
    lines.append("Bones: 0")
    return "\n".join(lines) + "\n"


work = tempfile.mkdtemp(prefix="ketrel2-view-problems-")
try:
    with open(os.path.join(work, "many.txt"), "w") as f:
        f.write(model())
    with open(os.path.join(work, "broken.png"), "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\nbroken")
    proc = subprocess.run([VIEW, "--screenshot", os.path.join(work, "shot.png"), "--size", "32", "many.txt"], cwd=work,
                          env=headless_env(), capture_output=True, text=True, timeout=120)
    check(proc.returncode == 0, "exit %d: %s" % (proc.returncode, proc.stderr[:2000]))
    lines = proc.stderr.splitlines()
    check(len(lines) == 2, "%d lines on standard error: %r" % (len(lines), lines[:5]))
    expected = [
        "ketrel2-view: material M0 (and %d more materials): texture gone.png: not found; drawn without it" % (HALF - 1),
        "ketrel2-view: material M%d (and %d more materials): texture broken.png: " % (HALF, HALF - 1),
    ]
    if len(lines) == 2:
        check(lines[0] == expected[0], "first line %r" % lines[0])
        check(lines[1].startswith(expected[1]) and "PNG" in lines[1] and lines[1].endswith("; drawn without it"),
              "second line %r" % lines[1])
    check(os.path.exists(os.path.join(work, "shot.png")), "no picture written")
finally:
    shutil.rmtree(work, ignore_errors=True)

finish()
