"""While the demo runs its log is locked: a second start of the same
executable ends at once with "Cannot create file <log>" in an "Application
Error" box (and on stderr) and exit code 1, and leaves the first run's log
alone. The first run, told to end with SIGTERM, then ends as on a close:
exit code 0 and both log lines."""
import os
import signal
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
import demo_harness as h  # noqa: E402

demo = h.Demo()
try:
    demo.start()
    window = demo.window()
    second, second_err = demo.start_another_copy()
    box = h.find_box("Application Error", timeout=20)
    if not box:
        second.kill()
        h.fail("no 'Application Error' box for the second copy")
    h.dismiss_box(box)
    try:
        code = second.wait(timeout=20)
    except Exception:
        second.kill()
        h.fail("the second copy did not end after its box")
    if code != 1:
        h.fail("second copy: exit code %d, expected 1" % code)
    with open(second_err) as f:
        err = f.read()
    expected = "Application Error: Cannot create file " + demo.log_path
    if expected not in err:
        h.fail("second copy: %r not on stderr: %r" % (expected, err))
    lines = demo.log_lines()
    if lines != [("Starting Application", "Initialization")]:
        h.fail("the first run's log was touched: %r" % lines)
    if demo.process.poll() is not None:
        h.fail("the first run ended")
    h.wait_for_frame_rate_caption(demo, window, within=3.0)
    demo.process.send_signal(signal.SIGTERM)
    code = demo.wait(timeout=10)
    if code != 0:
        h.fail("exit code %d after SIGTERM; stderr: %s" % (code, demo.stderr()))
    demo.check_two_log_lines()
    h.finish()
finally:
    demo.cleanup()
