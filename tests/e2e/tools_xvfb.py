"""The X server of a test's own (tools/xvfb.py, run as tools/xvfb.sh): it
stays as it is when its last client leaves (a server that resets then
refuses the clients that connect meanwhile), the command runs with DISPLAY
naming it and ends with its own status, a stop request reaches the command,
and the server is stopped once the command has ended, or with the runner
when that is killed."""
import os
import re
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ.get("KETREL_SOURCE_DIR", os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(HERE, "lib"))
sys.path.insert(1, os.path.join(SOURCE, "tools"))
from checks import check, finish  # noqa: E402
import xvfb  # noqa: E402

RUNNER = os.path.join(SOURCE, "tools", "xvfb.sh")
READY = re.compile(r"^Xvfb ready on (:\d+) \(pid (\d+)\)$", re.M)


def gone(pid, within=10.0):
    """True once no process has the id (a zombie counts as there)."""
    deadline = time.monotonic() + within
    while time.monotonic() < deadline:
        try:
            with open("/proc/%d/stat" % pid) as f:
                if f.read().rsplit(")", 1)[1].split()[0] == "Z":
                    time.sleep(0.05)
                    continue
        except FileNotFoundError:
            return True
        time.sleep(0.05)
    return False


def x(display, *args):
    return subprocess.run(list(args), env=dict(os.environ, DISPLAY=display), capture_output=True, text=True,
                          timeout=30)


# 1. Clients come and go; the server keeps what they left on it (a reset
# would delete the root window's properties) and takes every new client.
server, display = xvfb.start()
try:
    result = x(display, "xprop", "-root", "-f", "KETREL_MARK", "8s", "-set", "KETREL_MARK", "kept")
    check(result.returncode == 0, "xprop -set: %s" % result.stderr)
    refused = 0
    for _ in range(50):
        refused += x(display, "xdpyinfo").returncode != 0
    check(refused == 0, "%d of 50 clients one after another were refused" % refused)
    result = x(display, "xprop", "-root", "KETREL_MARK")
    check('"kept"' in result.stdout, "the server reset after its last client left: %r %r"
          % (result.stdout, result.stderr))
finally:
    xvfb.stop(server)
check(gone(server.pid), "stop() left the server running")

# 2. The runner: DISPLAY names its own server, the command's status is its
# status, and the server is gone once it returns.
cases = [
    ("status 7", ["sh", "-c", 'xdpyinfo >/dev/null && echo "display $DISPLAY"; exit 7'], 7),
    ("status 0", ["sh", "-c", 'xdpyinfo >/dev/null && echo "display $DISPLAY"'], 0),
    ("no such command", ["/nonexistent/ketrel2-command"], 127),
]
for name, command, status in cases:
    result = subprocess.run(["bash", RUNNER] + command, capture_output=True, text=True, timeout=60)
    check(result.returncode == status, "%s: exit %d, expected %d: %s" % (name, result.returncode, status, result.stderr))
    ready = READY.search(result.stdout)
    if not check(ready is not None, "%s: no ready line in %r" % (name, result.stdout)):
        continue
    if status != 127:
        check("display %s\n" % ready.group(1) in result.stdout,
              "%s: the command saw another display: %r" % (name, result.stdout))
    check(gone(int(ready.group(2))), "%s: the server outlived the runner" % name)

# 3. SIGTERM to the runner reaches the command (which ends with a status of
# its own choosing here), and the server stops after it.
runner = subprocess.Popen(["bash", RUNNER, "sh", "-c", 'trap "exit 9" TERM; echo started; while :; do sleep 0.05; done'],
                          stdout=subprocess.PIPE, text=True)
lines = [runner.stdout.readline(), runner.stdout.readline()]
check(lines[1] == "started\n", "the command did not start: %r" % lines)
runner.send_signal(signal.SIGTERM)
try:
    code = runner.wait(timeout=30)
    check(code == 9, "after SIGTERM the runner exited %d, not the command's 9" % code)
except subprocess.TimeoutExpired:
    runner.kill()
    check(False, "the runner did not end within 30 s of SIGTERM")
ready = READY.search(lines[0])
if check(ready is not None, "no ready line: %r" % lines[0]):
    check(gone(int(ready.group(2))), "SIGTERM: the server outlived the runner")

# 4. A runner killed outright (as ctest kills a test past its time-out)
# takes its server with it.
runner = subprocess.Popen(["bash", RUNNER, "sh", "-c", "echo $$; exec sleep 60"], stdout=subprocess.PIPE, text=True)
lines = [runner.stdout.readline(), runner.stdout.readline()]
runner.kill()
runner.wait()
if lines[1].strip().isdigit():
    os.kill(int(lines[1]), signal.SIGKILL)  # the orphaned command
ready = READY.search(lines[0])
if check(ready is not None, "no ready line: %r" % lines):
    check(gone(int(ready.group(2))), "SIGKILL: the server outlived the runner")

finish()
