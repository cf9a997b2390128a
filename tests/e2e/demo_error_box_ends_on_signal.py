"""SIGTERM and Ctrl+C (SIGINT) end the demo also while an error box waits to
be dismissed: the box goes away at once and the run ends as if it had been
dismissed, with that path's exit status and both log lines. The box here is
the "Application Error" of a folder without "meshes/test.txt" (exit code 1).

The demo is started with SIGINT at its default action, as a terminal's
Ctrl+C finds it (a test runner may pass it on ignored)."""
import os
import signal
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
import demo_harness as h  # noqa: E402

if not os.path.exists(os.path.join(os.environ.get("KETREL_SOURCE_DIR", ""), "data", "meshes", "test.txt")):
    print("SKIP: without data/meshes/test.txt the scene loads no model and shows no box")
    sys.exit(0)


def default_sigint():
    signal.signal(signal.SIGINT, signal.SIG_DFL)


for number in (signal.SIGTERM, signal.SIGINT):
    name = signal.Signals(number).name
    demo = h.Demo(with_data=False)
    try:
        demo.start(preexec_fn=default_sigint)
        box = h.find_box("Application Error", timeout=20)
        if not box:
            h.fail("%s: no 'Application Error' box; stderr: %s" % (name, demo.stderr()))
        time.sleep(0.3)  # the demo is waiting for the box
        if demo.process.poll() is not None:
            h.fail("%s: the demo ended before the signal" % name)
        sent = time.time()
        demo.process.send_signal(number)
        code = demo.wait(timeout=10)
        took = time.time() - sent
        if code != 1:
            h.fail("%s: exit code %d, expected 1 (the box's path); stderr: %s" % (name, code, demo.stderr()))
        if took > 3:
            h.fail("%s: the run took %.1f s to end after the signal" % (name, took))
        if "Application Error: Cannot open file meshes" not in demo.stderr():
            h.fail("%s: the error is not on stderr: %r" % (name, demo.stderr()))
        demo.check_two_log_lines()
        if h.find_box("Application Error", timeout=0.5):
            h.fail("%s: the box is still shown after the run ended" % name)
        print("%s: ended with exit code 1 after %.2f s" % (name, took))
    finally:
        demo.cleanup()
h.finish()
