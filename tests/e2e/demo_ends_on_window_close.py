"""Closing the demo's window the way a window manager does (WM_DELETE_WINDOW)
ends the run with exit code 0 and both log lines."""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
import demo_harness as h  # noqa: E402

demo = h.Demo()
try:
    demo.start()
    window = demo.window()
    h.wait_for_frame_rate_caption(demo, window, within=3.0)  # running frames by now
    h.send_close_request(window)
    code = demo.wait(timeout=10)
    if code != 0:
        h.fail("exit code %d after the close request; stderr: %s" % (code, demo.stderr()))
    if demo.stderr().strip():
        h.fail("unexpected output on stderr: " + demo.stderr())
    demo.check_two_log_lines()
    print("ok")
finally:
    demo.cleanup()
