"""Starts an X server of the caller's own, the one way every script and test
of the project does it.

As a module: start() starts Xvfb on a free display number and returns the
server process and its display name (":N") once the server takes clients.
As a command: `python3 tools/xvfb.py COMMAND [ARG...]` runs the command with
DISPLAY set to such a server and stops the server by its process id when the
command ends; the exit status is the command's (128 + N when signal N ended
it). tools/xvfb.sh is this command.

Xvfb picks the display number itself and writes it to -displayfd only once it
accepts connections, so there is no guessing and no polling. -noreset keeps
the server as it is when its last client leaves: without it the server
resets then, and a client that connects during the reset is refused (seen
as "SDL: x11 not available" in a program started just after another ended).
"""
import ctypes
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SCREEN = "1280x1024x24"  # a window larger than the screen is clipped in screenshots
READY_WITHIN = 20.0      # seconds


class DisplayError(RuntimeError):
    pass


def _end_with_parent():
    """In the server's process before it starts: SIGTERM when the process
    that started it ends, even by SIGKILL (a test killed for its time-out
    leaves no server behind)."""
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)  # 1: PR_SET_PDEATHSIG


def server_arguments(displayfd):
    return ["Xvfb", "-displayfd", str(displayfd), "-screen", "0", SCREEN, "-nolisten", "tcp", "-noreset"]


def start(ready_within=READY_WITHIN):
    """Starts Xvfb; returns (process, ":N") once it takes clients. Raises
    DisplayError, with what Xvfb printed, when it is missing or not ready in
    time (the server is stopped then)."""
    if shutil.which("Xvfb") is None:
        raise DisplayError("Xvfb is not installed (bash tools/deps.sh test installs it)")
    read_end, write_end = os.pipe()
    log = tempfile.TemporaryFile()
    try:
        server = subprocess.Popen(server_arguments(write_end), pass_fds=(write_end,), stdin=subprocess.DEVNULL,
                                  stdout=log, stderr=log, preexec_fn=_end_with_parent)
    finally:
        os.close(write_end)
    number = b""
    deadline = time.monotonic() + ready_within
    try:
        while not number.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([read_end], [], [], left)[0]:
                break
            chunk = os.read(read_end, 16)
            if not chunk:  # the server ended without a number
                break
            number += chunk
    finally:
        os.close(read_end)
    if not number.strip().isdigit():
        stop(server)
        log.seek(0)
        raise DisplayError("Xvfb did not start within %g s: %s" % (ready_within, log.read().decode(errors="replace")))
    log.close()
    return server, ":" + number.strip().decode()


def stop(server):
    """Stops a server that start() returned, by its process id."""
    if server.poll() is None:
        server.terminate()
        try:
            server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()


def main(argv):
    if not argv:
        print("usage: xvfb.py COMMAND [ARG...]", file=sys.stderr)
        return 2
    # A stop request (SIGTERM, SIGINT, SIGHUP) goes to the command; the
    # server stops once the command has ended. The handlers are in place
    # before anything starts, so a request that comes early is not lost:
    # one that comes before the command runs ends the run without it.
    received = []
    running = []
    forwarded = []

    def forward(number, _frame):
        received.append(number)
        for command in running:
            if command.poll() is None:
                command.send_signal(number)
                forwarded.append(number)
    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(number, forward)

    try:
        server, display = start()
    except DisplayError as error:
        print(error, file=sys.stderr)
        return 1
    try:
        if received:
            return 128 + received[0]
        print("Xvfb ready on %s (pid %d)" % (display, server.pid), flush=True)
        try:
            command = subprocess.Popen(argv, env=dict(os.environ, DISPLAY=display))
        except OSError as error:
            print("%s: %s" % (argv[0], error), file=sys.stderr)
            return 127
        running.append(command)
        if received and not forwarded:  # a request came while it was being started
            command.send_signal(received[0])
        code = command.wait()
        return code if code >= 0 else 128 - code
    finally:
        stop(server)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
