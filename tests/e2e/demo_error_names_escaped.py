"""The demo's copy of an "Application Error" on standard error is escaped: a
model whose count line holds an ESC sequence fails to load with the
library's text naming and quoting that line, and standard error shows the sequence as
"\\x1B" instead of sending it to the terminal."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
import demo_harness as h  # noqa: E402

demo = h.Demo(with_data=False)
try:
    os.makedirs(os.path.join(demo.work_dir, "meshes"))
    with open(os.path.join(demo.work_dir, "meshes", "test.txt"), "wb") as f:
        f.write(b"Meshes: 1\x1b[2J\x1b]0;owned\x07\nnext line\n")
    demo.start()
    box = h.find_box("Application Error", timeout=20)
    if not box:
        h.fail("no 'Application Error' box; stderr: " + demo.stderr())
    h.dismiss_box(box)
    code = demo.wait()
    if code != 1:
        h.fail("exit code %d, expected 1" % code)
    err = demo.stderr()
    expected = "Application Error: line 1: '1\\x1B[2J\\x1B]0;owned\\x07' is not a valid integer value"
    if expected not in err:
        h.fail("the error is not on stderr, escaped: %r" % err)
    if any(c in err for c in "\x1b\x07"):
        h.fail("raw control characters on stderr: %r" % err)
    demo.check_two_log_lines()
    print("ok")
finally:
    demo.cleanup()
