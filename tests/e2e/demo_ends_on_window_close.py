"""Closing the demo's window ends the run with exit code 0 and both log
lines: the window manager's close request (WM_DELETE_WINDOW) and Alt+F4 as
it reaches the window without a window manager."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
import demo_harness as h  # noqa: E402


def close_request(window):
    h.send_close_request(window)


def alt_f4(window):
    h.send_keys(window, "Alt_L", "F4")


for name, close in (("close request", close_request), ("Alt+F4", alt_f4)):
    demo = h.Demo()
    try:
        demo.start()
        window = demo.window()
        h.wait_for_frame_rate_caption(demo, window, within=3.0)  # running frames by now
        close(window)
        code = demo.wait(timeout=10)
        if code != 0:
            h.fail("%s: exit code %d; stderr: %s" % (name, code, demo.stderr()))
        if demo.stderr().strip():
            h.fail("%s: unexpected output on stderr: %s" % (name, demo.stderr()))
        demo.check_two_log_lines()
        print("%s: ok" % name)
    finally:
        demo.cleanup()
h.finish()
