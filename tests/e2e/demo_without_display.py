"""The demo started where no X display can be reached: SDL would fall back
to a driver without a screen, where the window could be neither seen nor
closed. Instead the window cannot be created: the tear-down's report and
"Unable to create window!" last (the boxes cannot show, their texts are on
stderr), exit code 0, and both log lines."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
import demo_harness as h  # noqa: E402

demo = h.Demo()
try:
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "SDL_VIDEODRIVER", "WAYLAND_DISPLAY")}
    demo.start(env=env)
    code = demo.wait(timeout=30)
    err = demo.stderr()
    if code != 0:
        h.fail("exit code %d, expected 0; stderr: %s" % (code, err))
    boxes = [line for line in err.splitlines() if line.startswith("Error: ")]
    if boxes != ["Error: Release of rendering context failed!", "Error: Unable to create window!"]:
        h.fail("error reports %r; stderr: %s" % (boxes, err))
    demo.check_two_log_lines()
    h.finish()
finally:
    demo.cleanup()
