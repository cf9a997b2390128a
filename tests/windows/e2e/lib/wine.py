"""Runs the Windows build's programs under Wine for the end-to-end tests.

Each test gets a Wine prefix of its own, copied from the one that
tools/test-windows.sh prepared (KETREL_WINE_PREFIX; making one takes 8-11 s,
copying it well under a second), and, where it opens windows, an X server of
its own (the Linux tests' harness starts it). WINEDEBUG=-all keeps Wine's own
messages out of the programs' standard error.

Each prefix's Wine session is started before the first program runs, with
standard streams of its own, and kept until the test ends. Wine starts a
session (services.exe, the device drivers' hosts winedevice.exe, explorer.exe
and more) from the first process run in a prefix; those processes inherit
that process's standard streams and live on until a few seconds after the
last program has ended. Started from a program under test, whatever they
print lands in that program's standard error (Wine 8's USB driver host
crashes in a few sessions of a thousand, and its "Unhandled page fault"
report came out of ketrel2-convert.exe that way, which exited 0 with correct
output), and a capture of the program's output waits for the session to end.

Every Windows program (and the session) runs with the address space laid out
without randomisation (setarch -R). Debian's Wine 8 has no preloader to keep
the fixed addresses Windows programs need free, and about one start in 2,500
fails when something lands on the shared user data page ("failed to map the
shared user data", said only when Wine's error messages are on; the program
ends with status 1 and no output).
"""
import atexit
import os
import platform
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ.get("KETREL_SOURCE_DIR") or os.path.abspath(os.path.join(HERE, "..", "..", "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e", "lib"))
from checks import check, fail, finish  # noqa: E402,F401

WINDOWS_BUILD = os.environ.get("KETREL_WINDOWS_BUILD_DIR", os.path.join(SOURCE, "build", "windows"))
LINUX_BUILD = os.environ.get("KETREL_LINUX_BUILD_DIR", os.path.join(SOURCE, "build", "test"))


def wine64():
    for candidate in (os.environ.get("KETREL_WINE64"), shutil.which("wine64"), "/usr/lib/wine/wine64"):
        if candidate and os.path.exists(candidate):
            return candidate
    fail("wine64 is not installed (tools/deps.sh test)")


def _wineserver():
    for candidate in (shutil.which("wineserver"), "/usr/lib/wine/wineserver64", "/usr/lib/wine/wineserver"):
        if candidate and os.path.exists(candidate):
            return candidate
    return None


def _without_address_randomisation():
    """The command that runs a program with its address space laid out
    without randomisation, or nothing where there is no such command."""
    setarch = shutil.which("setarch")
    return [setarch, platform.machine(), "--addr-no-randomize"] if setarch else []


# Seconds the session stays after the last program in it has ended: longer
# than any pause between two programs of a test, short enough that a test
# killed before its cleanup leaves no session behind for long.
SESSION_LINGER = 60


class Prefix:
    """A Wine prefix of this test's own, with its session running, removed at
    exit."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="ketrel2-wine-")
        self.path = os.path.join(self.root, "prefix")
        template = os.environ.get("KETREL_WINE_PREFIX")
        if template and os.path.isdir(template):
            subprocess.run(["cp", "-a", template, self.path], check=True)
        self.env = dict(os.environ, WINEPREFIX=self.path, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
        atexit.register(self.cleanup)
        self._start_session()

    def _start_session(self):
        """Starts the prefix's Wine session, its processes writing to a log
        of their own, and keeps it for SESSION_LINGER seconds after the last
        program has ended (cleanup ends it at once)."""
        self.session_log = os.path.join(self.root, "session.log")
        server = _wineserver()
        if server is None:
            fail("wineserver is not installed (tools/deps.sh test)")
        with open(self.session_log, "wb") as log:
            started = subprocess.run([server, "-p%d" % SESSION_LINGER], env=self.env, stdin=subprocess.DEVNULL,
                                     stdout=log, stderr=log)
            check(started.returncode == 0, "%s -p%d ended with %d" % (server, SESSION_LINGER, started.returncode))
            booted = subprocess.run(self.command("wineboot"), env=self.env, stdin=subprocess.DEVNULL, stdout=log,
                                    stderr=log, timeout=120)
        if booted.returncode != 0:
            with open(self.session_log, "rb") as log:
                fail("wineboot ended with %d: %r" % (booted.returncode, log.read()[-2000:]))

    def command(self, exe, *args):
        return _without_address_randomisation() + [wine64(), exe] + list(args)

    def run(self, exe, *args, cwd=None, input=None, timeout=120):
        return subprocess.run(self.command(exe, *args), cwd=cwd, input=input, capture_output=True,
                              env=self.env, timeout=timeout)

    def start(self, exe, *args, cwd=None, stdout=None, stderr=None):
        return subprocess.Popen(self.command(exe, *args), cwd=cwd, env=self.env, stdout=stdout, stderr=stderr)

    def session_processes(self):
        """{Unix pid: process name} of every process running in this prefix
        (the Wine server and the session's processes among them)."""
        found = {}
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open("/proc/%s/environ" % entry, "rb") as f:
                    environment = f.read().split(b"\0")
                with open("/proc/%s/comm" % entry, "rb") as f:
                    name = f.read().strip().decode(errors="replace")
            except OSError:
                continue  # ended meanwhile, or not ours to read
            if ("WINEPREFIX=" + self.path).encode() in environment:
                found[int(entry)] = name
        return found

    def cleanup(self):
        server = _wineserver()
        if server:
            subprocess.run([server, "-k"], env=self.env, capture_output=True)
        shutil.rmtree(self.root, ignore_errors=True)


def windows_program(name):
    path = os.path.join(WINDOWS_BUILD, name + ".exe")
    if not os.path.exists(path):
        fail("no %s in the Windows build %s" % (name + ".exe", WINDOWS_BUILD))
    return path


def linux_program(name):
    path = os.path.join(LINUX_BUILD, name)
    if not os.path.exists(path):
        fail("no %s in the Linux build %s (KETREL_LINUX_BUILD_DIR)" % (name, LINUX_BUILD))
    return path


def find_window(name_pattern, process, timeout=30.0):
    """The X window (the client area, under Wine) whose name matches."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        result = subprocess.run(["xdotool", "search", "--name", name_pattern], capture_output=True, text=True)
        ids = result.stdout.split()
        if ids:
            return ids[0]
        if process.poll() is not None:
            return None
        time.sleep(0.05)
    return None


def window_name(window):
    result = subprocess.run(["xdotool", "getwindowname", window], capture_output=True, text=True)
    return result.stdout.rstrip("\n") if result.returncode == 0 else None


def window_size(window):
    result = subprocess.run(["xdotool", "getwindowgeometry", window], capture_output=True, text=True)
    for line in result.stdout.splitlines():
        if "Geometry:" in line:
            width, height = line.split("Geometry:")[1].strip().split("x")
            return int(width), int(height)
    return None


def screenshot(window):
    """The window's content as (width, height, RGB bytes, top row first)."""
    import re
    result = subprocess.run(["import", "-window", window, "-depth", "8", "ppm:-"], capture_output=True)
    if result.returncode != 0:
        fail("import failed: %s" % result.stderr.decode(errors="replace"))
    data = result.stdout
    match = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
    if not match:
        fail("import did not give a PPM picture")
    width, height = int(match.group(1)), int(match.group(2))
    pixels = data[match.end():]
    check(len(pixels) == width * height * 3, "screenshot of %dx%d with %d bytes" % (width, height, len(pixels)))
    return width, height, pixels
