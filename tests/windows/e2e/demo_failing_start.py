"""A Windows demo that cannot start under Wine: without meshes\\test.txt in
its working folder the run ends with the "Application Error" box (a real
MessageBoxA window, found by its title), the same text on standard error,
exit code 1 once the box is dismissed, and both log lines still written."""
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

demo_harness._start_own_display()
prefix = wine.Prefix()
root = tempfile.mkdtemp(prefix="ketrel2-winfail-")
try:
    shutil.copy(wine.windows_program("ketrel2-demo"), root)
    work = os.path.join(root, "empty")
    os.makedirs(work)
    errors = open(os.path.join(root, "stderr.txt"), "w+")
    process = prefix.start(os.path.join(root, "ketrel2-demo.exe"), cwd=work, stderr=errors)
    box = demo_harness.find_box("Application Error", timeout=60)
    if box is None:
        errors.seek(0)
        fail("no Application Error box; exit code %r, stderr: %s" % (process.poll(), errors.read()))
    check(process.poll() is None, "the demo ended while its box was up")
    demo_harness.dismiss_box(box)
    try:
        code = process.wait(timeout=30)
    except subprocess.TimeoutExpired:
        fail("the demo did not end within 30 s of the box's dismissal")
    errors.seek(0)
    said = errors.read()
    check(code == 1, "exit code %d, expected 1" % code)
    check("Application Error: Cannot open file meshes\\test.txt" in said, "standard error: %r" % said)
    with open(os.path.join(root, "ketrel2-demo.log"), "rb") as f:
        text = f.read().decode("ascii")
    messages = [m for _, m, _ in demo_harness.LOG_LINE.findall(text)]
    check(messages == ["Starting Application", "Terminating Application"], "log %r" % text)
    finish()
finally:
    shutil.rmtree(root, ignore_errors=True)
