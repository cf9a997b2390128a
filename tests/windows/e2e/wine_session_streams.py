"""A Windows program run by the end-to-end tests under Wine has standard
streams of its own: the prefix's Wine session (services.exe, the device
drivers' hosts, explorer.exe) is running before the first program starts and
holds none of the program's streams, so nothing Wine's own processes print
reaches the output that the tests compare, and the output ends when the
program ends. The session outlasts a pause between two programs longer than
Wine's own few seconds, so a later program does not start a new one either.
The session's processes, started the way the programs are, run with the
address space laid out without randomisation.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
import wine  # noqa: E402
from wine import check, fail, finish  # noqa: E402

# Wine keeps a session this long after its last program by default; the
# pause below is longer.
WINE_OWN_LINGER = 3
# The personality flag that turns address randomisation off (ADDR_NO_RANDOMIZE).
NO_RANDOMISATION = 0x0040000


def pipe_inode(fd):
    target = os.readlink("/proc/self/fd/%d" % fd)
    check(target.startswith("pipe:["), "fd %d is %s, not a pipe" % (fd, target))
    return target


def holders(pipe):
    """{pid: name} of the processes other than this one that hold the pipe."""
    found = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            fds = os.listdir("/proc/%s/fd" % entry)
            links = [os.readlink("/proc/%s/fd/%s" % (entry, fd)) for fd in fds]
            with open("/proc/%s/comm" % entry) as f:
                name = f.read().strip()
        except OSError:
            continue  # ended meanwhile, or not ours to read
        if pipe in links:
            found[int(entry)] = name
    return found


def services(processes):
    return sorted(pid for pid, name in processes.items() if name == "services.exe")


prefix = wine.Prefix()
root = tempfile.mkdtemp(prefix="ketrel2-winsession-")
try:
    before = prefix.session_processes()
    check(len(services(before)) == 1, "before the first program the prefix runs %r, not one services.exe" % before)
    for pid, name in before.items():
        if name.startswith("wineserver"):
            continue  # a Linux program, started without Wine's loader
        try:
            with open("/proc/%d/personality" % pid) as f:
                personality = int(f.read(), 16)
        except OSError:
            continue  # ended meanwhile
        check(personality & NO_RANDOMISATION, "%s (%d) runs with address randomisation, personality %08x" %
              (name, pid, personality))

    # A program that writes to both streams: the JSON of the file it read
    # and the message of the one it could not.
    shutil.copy(os.path.join(wine.SOURCE, "data", "meshes", "test.txt"), root)
    argv = ["test.txt", "missing.3ds"]
    linux = subprocess.run([wine.linux_program("ketrel2-info")] + argv, cwd=root, capture_output=True)
    for run in (1, 2):
        if run == 2:
            time.sleep(WINE_OWN_LINGER + 2)
        process = subprocess.Popen(prefix.command(wine.windows_program("ketrel2-info"), *argv), cwd=root,
                                   env=prefix.env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        streams = {"standard output": pipe_inode(process.stdout.fileno()),
                   "standard error": pipe_inode(process.stderr.fileno())}
        try:
            process.wait(timeout=120)
        except subprocess.TimeoutExpired:
            process.kill()
            fail("run %d: ketrel2-info.exe did not end within 120 s" % run)
        # The program has ended: a process that still holds one of its
        # streams is one that Wine started from it. The Wine server may
        # still be closing the program's handles, and holds nothing else.
        for label, pipe in streams.items():
            left = {pid: name for pid, name in holders(pipe).items() if not name.startswith("wineserver")}
            check(not left, "run %d: after ketrel2-info.exe ended, %s still hold its %s" % (run, left, label))
        now = prefix.session_processes()
        check(services(now) == services(before), "run %d: the session's services.exe %r became %r" %
              (run, services(before), services(now)))
        stdout, stderr = process.communicate(timeout=120)
        check(process.returncode == linux.returncode, "run %d: exit codes %d (Linux) and %d" %
              (run, linux.returncode, process.returncode))
        check(stdout == linux.stdout, "run %d: the JSON differs from the Linux build's" % run)
        check(stderr == linux.stderr, "run %d: standard error %r, Linux %r" % (run, stderr, linux.stderr))
    check(b'"file": ' in linux.stdout and linux.stderr, "the Linux run wrote %r and %r" % (linux.stdout, linux.stderr))
    finish()
finally:
    shutil.rmtree(root, ignore_errors=True)
