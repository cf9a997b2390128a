"""Runs the real ketrel2-demo headless, on an X server of the test's own.

Each test copies the binary into a folder of its own (the demo locks the log
beside its executable, and ctest runs tests in parallel) and runs it with the
working directory set to a copy of the repository's data/ folder, or to an
empty folder when asked. Each test process starts its own Xvfb (see
_start_own_display), so demos of tests running at once never meet.
"""
import atexit
import ctypes
import ctypes.util
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

LOG_LINE = re.compile(r"STATUS INFO : @ (\S+(?: \S+)?) MSG : (.*) IN : (.*)\r\n")


sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(1, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools"))
from checks import check, fail, finish  # noqa: E402,F401  (the tests call them as h.check, h.fail, h.finish)
import xvfb  # noqa: E402  (tools/xvfb.py: the one way an X server of our own is started)


_own_display = None


def _start_own_display():
    """Starts an X server for this test alone and points DISPLAY at it.

    Tests run at once, and without a window manager every demo window opens
    at (0, 0): on a shared display they cover each other (screenshots show
    the wrong window), keys sent through XTEST reach whichever window has the
    focus, and error boxes cannot be told apart. The server is started the
    way tools/xvfb.sh starts one (tools/xvfb.py): on a free display, ready
    before DISPLAY names it, and not reset when its last client leaves, so a
    program started right after another ended still connects."""
    global _own_display
    if _own_display is not None:
        return
    try:
        server, display = xvfb.start()
    except xvfb.DisplayError as error:
        fail(str(error))
    os.environ["DISPLAY"] = display
    _own_display = server
    atexit.register(xvfb.stop, server)


def check_environment():
    if os.environ.get("SDL_VIDEODRIVER") != "x11":
        fail("SDL_VIDEODRIVER must be x11 (else SDL may fall back to an invisible driver)")
    for name in ("KETREL_BUILD_DIR", "KETREL_SOURCE_DIR"):
        if not os.environ.get(name):
            fail(name + " is not set")
    _start_own_display()


class Demo:
    def __init__(self, with_data=True):
        check_environment()
        self.root = tempfile.mkdtemp(prefix="ketrel2-e2e-")
        self.bin_dir = os.path.join(self.root, "bin")
        self.work_dir = os.path.join(self.root, "work")
        os.makedirs(self.bin_dir)
        source_data = os.path.join(os.environ["KETREL_SOURCE_DIR"], "data")
        if with_data and os.path.isdir(source_data):
            shutil.copytree(source_data, self.work_dir)
        else:
            os.makedirs(self.work_dir)
        self.exe = os.path.join(self.bin_dir, "ketrel2-demo")
        shutil.copy2(os.path.join(os.environ["KETREL_BUILD_DIR"], "ketrel2-demo"), self.exe)
        self.log_path = os.path.join(self.bin_dir, "ketrel2-demo.log")
        self.stderr_path = os.path.join(self.root, "stderr.txt")
        self.process = None
        self.stderr_text = ""

    def start(self, env=None, preexec_fn=None):
        self.stderr_file = open(self.stderr_path, "w")
        self.process = subprocess.Popen([self.exe], cwd=self.work_dir, stdout=subprocess.DEVNULL,
                                        stderr=self.stderr_file, env=env, preexec_fn=preexec_fn)

    def start_another_copy(self):
        """Starts the same executable once more; returns (process, stderr path)."""
        path = os.path.join(self.root, "stderr-2.txt")
        with open(path, "w") as err:
            process = subprocess.Popen([self.exe], cwd=self.work_dir, stdout=subprocess.DEVNULL, stderr=err)
        return process, path

    def window(self, timeout=60.0):
        """The demo's top-level window (found by its process id)."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            if self.process.poll() is not None:
                fail("the demo ended before its window appeared (exit %s): %s" % (self.process.returncode, self.stderr()))
            # --all: every condition must hold (xdotool's default is any).
            found = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(self.process.pid),
                                    "--name", "^Ketrel2 Demo"], capture_output=True, text=True)
            for window in found.stdout.split():
                if self.window_pid(window) == self.process.pid:
                    return window
            time.sleep(0.02)
        # Which windows the display does have, and where the demo is, for a
        # report that says more than the time-out.
        windows = subprocess.run(["xdotool", "search", "--name", "."], capture_output=True, text=True).stdout.split()
        names = [subprocess.run(["xdotool", "getwindowname", w], capture_output=True, text=True).stdout.strip()
                 for w in windows[:20]]
        fail("no visible demo window within %g s (display %s; windows: %s); stderr: %s; %s"
             % (timeout, os.environ.get("DISPLAY"), names, self.stderr(), self.stacks()))

    def window_pid(self, window):
        result = subprocess.run(["xprop", "-id", window, "_NET_WM_PID"], capture_output=True, text=True)
        match = re.search(r"= (\d+)", result.stdout)
        return int(match.group(1)) if match else None

    def caption(self, window):
        result = subprocess.run(["xdotool", "getwindowname", window], capture_output=True, text=True)
        return result.stdout.rstrip("\n") if result.returncode == 0 else None

    def wait(self, timeout=60.0):
        try:
            code = self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            fail("the demo did not end within %g s; stderr: %s" % (timeout, self.stderr()))
        self.stderr_file.close()
        return code

    def stacks(self):
        """Where the demo's threads are (for a report when it hangs)."""
        if shutil.which("gdb") is None or self.process.poll() is not None:
            return "(no gdb or no process)"
        result = subprocess.run(["gdb", "-p", str(self.process.pid), "-batch", "-ex", "thread apply all bt 12"],
                                capture_output=True, text=True, timeout=60)
        lines = [line for line in result.stdout.splitlines() if line.startswith(("#", "Thread"))]
        try:
            with open("/proc/%d/stat" % self.process.pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            state = "state %s, user time %s ticks, system time %s ticks" % (fields[0], fields[11], fields[12])
        except OSError:
            state = "(no state)"
        return state + "\n" + "\n".join(lines[:80]) + ("\n" + result.stderr[-2000:] if not lines else "")

    def stderr(self):
        if not self.stderr_file.closed:
            self.stderr_file.flush()
        with open(self.stderr_path) as f:
            return f.read()

    def log_lines(self):
        if not os.path.exists(self.log_path):
            fail("no log beside the executable: " + self.log_path)
        with open(self.log_path, "rb") as f:
            content = f.read().decode("latin-1")
        lines = []
        pos = 0
        for match in LOG_LINE.finditer(content):
            if match.start() != pos:
                fail("unexpected text in the log: %r" % content)
            lines.append((match.group(2), match.group(3)))
            pos = match.end()
        if pos != len(content):
            fail("unexpected text in the log: %r" % content)
        return lines

    def check_two_log_lines(self):
        lines = self.log_lines()
        expected = [("Starting Application", "Initialization"), ("Terminating Application", "Finalization")]
        if lines != expected:
            fail("log lines %r, expected %r" % (lines, expected))
        stray = [name for name in os.listdir(self.work_dir) if name.endswith(".log")]
        if stray:
            fail("a log was written into the working directory: %r" % stray)

    def cleanup(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.root, ignore_errors=True)


def sanitizer_build():
    cache = os.path.join(os.environ.get("KETREL_BUILD_DIR", ""), "CMakeCache.txt")
    try:
        with open(cache) as f:
            return "KETREL_SANITIZE:BOOL=ON" in f.read()
    except OSError:
        return False


def processor_seconds(pid):
    """The processor time a process (all its threads) has used so far, or
    None once it is gone."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except OSError:
        return None
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


# However slow the machine, a demo that shows no rate within this long has
# stopped (a demo that hangs uses no processor time, so the bound below
# alone would wait for it for ever).
CAPTION_WAIT_CAP = 120.0


def wait_for_frame_rate_caption(demo, window, within=3.0):
    """Waits for "Ketrel2 Demo   [N FPS]" with N > 0; returns N. The demo
    must show it once `within` seconds have passed and it has also used
    `within` seconds of processor time: on a machine that gives it little of
    its time (other test suites at once) the wait is that much longer, and
    it never takes longer than CAPTION_WAIT_CAP. The bound is doubled in a
    sanitizer build, whose start-up (model, textures, the first frame) takes
    about twice as long."""
    if sanitizer_build():
        within *= 2
    pattern = re.compile(r"^Ketrel2 Demo   \[(\d+) FPS\]$")
    started = time.time()
    cpu_at_start = processor_seconds(demo.process.pid) or 0.0
    cpu_used = 0.0
    seen = []
    while True:
        caption = demo.caption(window)
        elapsed = time.time() - started
        if caption is not None and (not seen or seen[-1][1] != caption):
            seen.append(("%.2f s" % elapsed, caption))
        match = pattern.match(caption or "")
        if match and int(match.group(1)) > 0:
            print("captions: %r" % seen)
            return int(match.group(1))
        if demo.process.poll() is not None:
            fail("the demo ended (exit %s) before a frame-rate caption; captions seen: %r; stderr: %s"
                 % (demo.process.returncode, seen, demo.stderr()))
        now = processor_seconds(demo.process.pid)
        if now is not None:
            cpu_used = now - cpu_at_start
        if elapsed > CAPTION_WAIT_CAP or (elapsed > within and cpu_used > within):
            break
        time.sleep(0.05)
    print("the demo's threads when the wait ended:\n" + demo.stacks(), file=sys.stderr)
    fail("no frame-rate caption with a rate above 0 within %.1f s, in which the demo used %.2f s of processor "
         "time (the bound: %g s of both); captions seen: %r" % (elapsed, cpu_used, within, seen))


class _XKeyEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("root", ctypes.c_ulong),
                ("subwindow", ctypes.c_ulong), ("time", ctypes.c_ulong), ("x", ctypes.c_int), ("y", ctypes.c_int),
                ("x_root", ctypes.c_int), ("y_root", ctypes.c_int), ("state", ctypes.c_uint),
                ("keycode", ctypes.c_uint), ("same_screen", ctypes.c_int)]


class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessageEvent), ("xkey", _XKeyEvent), ("pad", ctypes.c_long * 24)]


def _window_id(window):
    """A window id as xdotool (decimal) or xwininfo (0x...) prints it."""
    return int(window, 0) if isinstance(window, str) else int(window)


def _xlib():
    xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(_XEvent)]
    xlib.XStringToKeysym.restype = ctypes.c_ulong
    xlib.XStringToKeysym.argtypes = [ctypes.c_char_p]
    xlib.XKeysymToKeycode.restype = ctypes.c_ubyte
    xlib.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    xlib.XDefaultRootWindow.restype = ctypes.c_ulong
    xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    xlib.XFlush.argtypes = [ctypes.c_void_p]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = xlib.XOpenDisplay(None)
    if not display:
        fail("cannot open the X display")
    return xlib, display


def send_keys(window, *names):
    """Presses the named keys in order and releases them in reverse order
    ("Alt_L", "F4"), as events sent to `window` itself.

    Not xdotool key --window: when the window has the input focus (the demo
    takes it), xdotool sends through XTEST to whichever window has the focus
    at that moment, which may be another test's demo on the same display."""
    xlib, display = _xlib()
    root = xlib.XDefaultRootWindow(display)
    modifiers = {"Alt_L": 1 << 3, "Shift_L": 1 << 0, "Control_L": 1 << 2}
    codes = []
    for name in names:
        code = xlib.XKeysymToKeycode(display, xlib.XStringToKeysym(name.encode()))
        if not code:
            fail("no key code for " + name)
        codes.append((name, code))

    def send(kind, code, state):
        event = _XEvent()
        key = event.xkey
        key.type = kind
        key.display = display
        key.window = _window_id(window)
        key.root = root
        key.subwindow = 0
        key.time = 0  # CurrentTime
        key.x = key.y = key.x_root = key.y_root = 1
        key.state = state
        key.keycode = code
        key.same_screen = 1
        mask = (1 << 0) if kind == 2 else (1 << 1)  # KeyPressMask, KeyReleaseMask
        if not xlib.XSendEvent(display, key.window, 1, mask, ctypes.byref(event)):
            fail("XSendEvent failed")

    # The state of each event is the modifier state before it.
    held = 0
    for name, code in codes:
        send(2, code, held)  # KeyPress
        held |= modifiers.get(name, 0)
    for name, code in reversed(codes):
        send(3, code, held)  # KeyRelease
        held &= ~modifiers.get(name, 0)
    xlib.XFlush(display)
    xlib.XCloseDisplay(display)


def send_close_request(window):
    """Sends the window manager's close request (WM_PROTOCOLS / WM_DELETE_WINDOW)."""
    xlib, display = _xlib()
    event = _XEvent()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = _window_id(window)
    event.xclient.message_type = xlib.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = xlib.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    event.xclient.data[1] = 0  # CurrentTime
    if not xlib.XSendEvent(display, _window_id(window), 0, 0, ctypes.byref(event)):
        fail("XSendEvent failed")
    xlib.XFlush(display)
    xlib.XCloseDisplay(display)


def dismiss_box(box):
    send_keys(box, "Return")


def find_box(title, timeout=20.0):
    """The id of a top-level window named `title` (SDL's message box), or None."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        result = subprocess.run(["xwininfo", "-name", title], capture_output=True, text=True)
        match = re.search(r"Window id: (0x[0-9a-fA-F]+)", result.stdout)
        if match:
            return match.group(1)
        time.sleep(0.05)
    return None
