"""Runs the Windows build's programs under Wine for the end-to-end tests.

Each test gets a Wine prefix of its own, copied from the one that
tools/test-windows.sh prepared (KETREL_WINE_PREFIX; making one takes 8-11 s,
copying it well under a second), and, where it opens windows, an X server of
its own (the Linux tests' harness starts it). WINEDEBUG=-all keeps Wine's own
messages out of the programs' standard error.
"""
import atexit
import os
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


class Prefix:
    """A Wine prefix of this test's own, removed at exit."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="ketrel2-wine-")
        self.path = os.path.join(self.root, "prefix")
        template = os.environ.get("KETREL_WINE_PREFIX")
        if template and os.path.isdir(template):
            subprocess.run(["cp", "-a", template, self.path], check=True)
        self.env = dict(os.environ, WINEPREFIX=self.path, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
        atexit.register(self.cleanup)

    def command(self, exe, *args):
        return [wine64(), exe] + list(args)

    def run(self, exe, *args, cwd=None, input=None, timeout=120):
        return subprocess.run(self.command(exe, *args), cwd=cwd, input=input, capture_output=True,
                              env=self.env, timeout=timeout)

    def start(self, exe, *args, cwd=None, stdout=None, stderr=None):
        return subprocess.Popen(self.command(exe, *args), cwd=cwd, env=self.env, stdout=stdout, stderr=stderr)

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
