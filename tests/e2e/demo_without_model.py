"""The demo started in a folder without "meshes/test.txt": loading the model
fails, the "Application Error" box shows the error (also on stderr), the run
ends with exit code 1, and the log still holds both lines.

While the repository has no data/meshes/test.txt the scene loads no model
and the run must go on normally; each case fails when the other outcome
shows."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
import demo_harness as h  # noqa: E402

scene_loads_model = os.path.exists(os.path.join(os.environ.get("KETREL_SOURCE_DIR", ""), "data", "meshes", "test.txt"))


def run_with_box(demo):
    demo.start()
    box = h.find_box("Application Error", timeout=20)
    if not box:
        h.fail("no 'Application Error' box; stderr: " + demo.stderr())
    if demo.process.poll() is not None:
        h.fail("the demo ended before the box was dismissed")
    h.dismiss_box(box)
    code = demo.wait()
    if code != 1:
        h.fail("exit code %d, expected 1" % code)
    err = demo.stderr()
    if "Application Error: Cannot open file meshes" not in err or "test.txt" not in err:
        h.fail("the error is not on stderr: %r" % err)
    demo.check_two_log_lines()


def run_without_box(demo):
    print("NOTE: data/meshes/test.txt is not in the repository: the scene loads no model, "
          "so the run must go on normally")
    demo.start()
    window = demo.window()
    h.wait_for_frame_rate_caption(demo, window, within=3.0)
    if h.find_box("Application Error", timeout=0.5):
        h.fail("an 'Application Error' box appeared although no model is loaded")
    h.send_keys(window, "Escape")
    code = demo.wait()
    if code != 0:
        h.fail("exit code %d; stderr: %s" % (code, demo.stderr()))
    demo.check_two_log_lines()


demo = h.Demo(with_data=False)
try:
    if scene_loads_model:
        run_with_box(demo)
    else:
        run_without_box(demo)
    h.finish()
finally:
    demo.cleanup()
