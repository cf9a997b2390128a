"""Faults while ketrel2-convert writes its output, shared by the tests of
its signals and write errors: the files a run leaves beside the ones a test
keeps, a file-size limit for the child (with SIGXFSZ at its default action,
which would kill the program without a word), and a signal sent while the
program is caught writing its output (an unnamed file where the file
system has them, a hidden one where it has not)."""
import os
import resource
import signal
import subprocess
import time


def leftovers(d, keep):
    """The names in folder `d` other than those in `keep`, sorted."""
    return sorted(set(os.listdir(d)) - set(keep))


def file_size_limit(limit):
    """A preexec_fn that limits the files the child writes to `limit` bytes."""
    def limit_files():
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
        signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
    return limit_files


def files_open_in(pid, d):
    """The files that process `pid` holds open in folder `d`, as their
    /proc links name them: an unnamed file (O_TMPFILE) shows as
    "d/#INODE (deleted)". Empty when the process is gone."""
    folder = os.path.realpath(d) + "/"
    fds = "/proc/%d/fd" % pid
    found = []
    try:
        entries = os.listdir(fds)
    except OSError:
        return found
    for entry in entries:
        try:
            target = os.readlink(os.path.join(fds, entry))
        except OSError:
            continue
        if target.startswith(folder) and "/" not in target[len(folder):]:
            found.append(target[len(folder):])
    return found


def writing_unnamed(pid, d):
    """True while process `pid` writes an unnamed file in folder `d`."""
    return any(name.endswith(" (deleted)") for name in files_open_in(pid, d))


def signal_while_writing(args, d, keep, sig, still_writing):
    """Runs `args` in folder `d`, stops the program as soon as it holds a
    file open in `d` that is not one of `keep` (an unnamed file, or a new
    name beside `keep`), sends `sig` and lets it go. Returns (caught,
    status): caught when the program was stopped while `still_writing(names)`
    held for the files it had left in the folder and it still held such a
    file open, and its exit status (negative: the signal)."""
    proc = subprocess.Popen(args, cwd=d, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    caught = False
    deadline = time.time() + 60

    def writing():
        return [name for name in files_open_in(proc.pid, d) if name not in keep]

    while time.time() < deadline and proc.poll() is None and not writing():
        pass
    if proc.poll() is None:
        os.kill(proc.pid, signal.SIGSTOP)
        caught = bool(writing()) and still_writing(leftovers(d, keep))
        os.kill(proc.pid, sig)
        os.kill(proc.pid, signal.SIGCONT)
    status = proc.wait(timeout=60)
    proc.stderr.read()
    proc.stderr.close()
    return caught, status
