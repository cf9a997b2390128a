"""Faults while ketrel2-convert writes its output, shared by the tests of
its signals and write errors: the files a run leaves beside the ones a test
keeps, a file-size limit for the child (with SIGXFSZ at its default action,
which would kill the program without a word), and a signal sent while the
program is caught writing a temporary file."""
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


def signal_while_writing(args, d, keep, sig, still_writing):
    """Runs `args` in folder `d`, stops the program as soon as a file beside
    `keep` appears, sends `sig` and lets it go. Returns (caught, status):
    caught when the program was stopped while `still_writing(names)` held
    for the files it had left, and its exit status (negative: the signal)."""
    proc = subprocess.Popen(args, cwd=d, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    caught = False
    deadline = time.time() + 60
    while time.time() < deadline and proc.poll() is None and not leftovers(d, keep):
        pass
    if proc.poll() is None and leftovers(d, keep):
        os.kill(proc.pid, signal.SIGSTOP)
        caught = still_writing(leftovers(d, keep))
        os.kill(proc.pid, sig)
        os.kill(proc.pid, signal.SIGCONT)
    status = proc.wait(timeout=60)
    proc.stderr.read()
    proc.stderr.close()
    return caught, status
