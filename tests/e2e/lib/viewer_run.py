"""How the viewer's end-to-end tests run ketrel2-view: with no X server at
all (`headless_env`, the viewer then asks for the offscreen driver itself),
or in a window on a display, found by its process and read back by its
caption (`find_window`, `caption`)."""
import os
import subprocess
import time

from checks import fail


def headless_env():
    """This environment without any display: DISPLAY, WAYLAND_DISPLAY and a
    forced SDL_VIDEODRIVER removed."""
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"):
        env.pop(name, None)
    return env


def find_window(process, timeout, errors=None):
    """The id of the first visible ketrel2-view window of `process`; ends the
    test when the viewer ends first (with what it wrote to the file `errors`,
    when given) or no window appears within `timeout` seconds."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        if process.poll() is not None:
            if errors is None:
                fail("the viewer ended before its window appeared (exit %s)" % process.returncode)
            errors.seek(0)
            said = errors.read().decode(errors="replace")
            fail("the viewer ended before its window appeared (exit %s): %s" % (process.returncode, said))
        found = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(process.pid),
                                "--name", "^ketrel2-view"], capture_output=True, text=True)
        if found.stdout.split():
            return found.stdout.split()[0]
        time.sleep(0.02)
    fail("no viewer window within %g s" % timeout)


def caption(window):
    """The window's caption as the window system holds it."""
    result = subprocess.run(["xdotool", "getwindowname", window], capture_output=True, text=True)
    return result.stdout.rstrip("\n")
