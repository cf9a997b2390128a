"""ketrel2-convert under faults: a file-size limit (ulimit -f, with SIGXFSZ
at its default action) is a write error with the promised message and exit
status 1, and SIGTERM, SIGINT, SIGHUP or SIGKILL while the output is being
written end the program by that signal without leaving any file behind (the
output is written unnamed: even SIGKILL, which no program can catch, leaves
nothing); an existing OUT stays as it was."""
import os
import signal
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "tooling"))
from common import CONVERT, check, finish, workdir  # noqa: E402
from write_faults import file_size_limit, leftovers, signal_while_writing  # noqa: E402

convert = os.path.abspath(CONVERT)
OLD = b"old contents of out.bin"


def big_bin(triangles):
    """A .bin model of one mesh of three vertices and `triangles` triangles."""
    vertex = struct.pack("<5fi", 0, 0, 0, 0, 0, -1)
    out = b"qmb" + struct.pack("<i", 1)
    out += struct.pack("<i", 4) + b"mesh" + struct.pack("<ii", -1, 3)
    out += struct.pack("<5fi", 0, 0, 0, 0, 0, -1) + struct.pack("<5fi", 1, 0, 0, 0, 0, -1)
    out += struct.pack("<5fi", 0, 1, 0, 0, 0, -1)
    out += struct.pack("<i", 3) + struct.pack("<9f", 0, 0, 1, 0, 0, 1, 0, 0, 1)
    out += struct.pack("<i", 3 * triangles) + struct.pack("<6i", 0, 0, 1, 1, 2, 2) * triangles
    out += struct.pack("<i", -1) * triangles
    del vertex
    return out + struct.pack("<i", 0)


with workdir() as d:
    source = os.path.join(d, "big.bin")
    with open(source, "wb") as f:
        f.write(big_bin(2_000_000))  # about 56 MB out
    target = os.path.join(d, "out.bin")
    keep = ["big.bin", "out.bin"]

    # The size limit, with SIGXFSZ left at its default action (which would
    # kill the program without a word).
    with open(target, "wb") as f:
        f.write(OLD)
    proc = subprocess.run([convert, "big.bin", "out.bin"], cwd=d, capture_output=True,
                          preexec_fn=file_size_limit(1 << 20), timeout=120)
    err = proc.stderr.decode("latin-1")
    check(proc.returncode == 1, f"size limit: exit {proc.returncode} (a signal shows as negative): {err!r}")
    check("ketrel2-convert: Cannot create file out.bin: File too large" in err, f"size limit: message {err!r}")
    with open(target, "rb") as f:
        check(f.read() == OLD, "size limit: out.bin changed")
    check(leftovers(d, keep) == [], f"size limit: files left {leftovers(d, keep)}")

    # Signals while the output is being written: the program is stopped as
    # soon as it holds a file open in the folder, then sent the signal and
    # let go.
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGKILL):
        name = signal.Signals(sig).name
        for attempt in range(5):
            # Caught while the file is written: nothing new has a name yet.
            caught, status = signal_while_writing([convert, "big.bin", "out.bin"], d, keep, sig,
                                                  lambda names: names == [])
            if caught:
                check(status == -sig, f"{name}: exit status {status}, expected death by {name}")
                break
            # The write ended before the program could be stopped: put the
            # old file back and try again.
            with open(target, "wb") as f:
                f.write(OLD)
        check(caught, f"{name}: the program was never caught while writing")
        check(leftovers(d, keep) == [], f"{name}: files left {leftovers(d, keep)}")
        with open(target, "rb") as f:
            check(f.read() == OLD, f"{name}: out.bin changed")

finish()
