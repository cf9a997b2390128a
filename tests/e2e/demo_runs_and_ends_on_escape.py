"""The real demo under Xvfb: its caption, then the frame rate in the caption
within three seconds, Esc ends it with exit code 0, and the log beside the
executable (not in the working directory) holds exactly its two lines."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
import demo_harness as h  # noqa: E402

demo = h.Demo()
try:
    demo.start()
    window = demo.window()
    first = demo.caption(window)
    if first != "Ketrel2 Demo":
        h.fail("first caption %r, expected 'Ketrel2 Demo'" % first)
    size = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True).stdout
    if "Width: 800" not in size or "Height: 600" not in size:
        h.fail("window is not 800 by 600:\n" + size)
    rate = h.wait_for_frame_rate_caption(demo, window, within=3.0)
    print("frame rate shown: %d FPS" % rate)
    h.send_keys(window, "Escape")
    code = demo.wait()
    if code != 0:
        h.fail("exit code %d after Esc; stderr: %s" % (code, demo.stderr()))
    demo.check_two_log_lines()
    h.finish()
finally:
    demo.cleanup()
