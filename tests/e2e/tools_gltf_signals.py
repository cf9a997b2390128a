"""ketrel2-convert writing glTF under faults: a file-size limit is a write
error (exit 1, "Cannot create file ... File too large") that leaves no file,
and SIGTERM or SIGKILL while the files of a .gltf are being written end the
program by that signal without leaving any of its files (or a new .gltf)
behind; an existing OUT stays as it was."""
import os
import signal
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "tooling"))
from common import CONVERT, check, finish, workdir  # noqa: E402
from write_faults import file_size_limit, leftovers, signal_while_writing  # noqa: E402

convert = os.path.abspath(CONVERT)
OLD = b"old contents"


def big_text(squares):
    """A text model of one mesh: a strip of `squares` squares, 2 triangles
    each, every vertex with a normal of its own (no vertex is shared by
    two glTF vertices)."""
    n = min(squares, 30000)
    lines = ["Meshes: 1", '"Strip" 0 -1', str(2 * (n + 1))]
    for i in range(n + 1):
        lines.append(f"0 {i} 0 0 {i % 2} 0 -1")
        lines.append(f"0 {i} 1 0 {i % 2} 1 -1")
    lines.append("1")
    lines.append("0 0 1")
    lines.append(str(2 * n))
    for i in range(n):
        a, b, c, d = 2 * i, 2 * i + 2, 2 * i + 3, 2 * i + 1
        lines.append(f"0 {a} {b} {c} 0 0 0")
        lines.append(f"0 {a} {c} {d} 0 0 0")
    lines.append("Materials: 0")
    return ("\n".join(lines) + "\n").encode()


with workdir() as d:
    source = os.path.join(d, "strip.txt")
    with open(source, "wb") as f:
        f.write(big_text(30000))

    for target in ("out.glb", "out.gltf"):
        keep = ["strip.txt", "out.glb", "out.gltf"]
        with open(os.path.join(d, target), "wb") as f:
            f.write(OLD)
        proc = subprocess.run([convert, "strip.txt", target], cwd=d, capture_output=True,
                              preexec_fn=file_size_limit(64 << 10), timeout=120)
        err = proc.stderr.decode("latin-1")
        check(proc.returncode == 1, f"{target} size limit: exit {proc.returncode}: {err!r}")
        check("Cannot create file out." in err and "File too large" in err, f"{target} size limit: {err!r}")
        with open(os.path.join(d, target), "rb") as f:
            check(f.read() == OLD, f"{target} size limit: OUT changed")
        check(leftovers(d, keep) == [], f"{target} size limit: files left {leftovers(d, keep)}")

    # SIGTERM or SIGKILL as soon as the program holds an output file open:
    # it may already hold several at once (the buffer, then the pictures
    # and the .gltf), none of them with a name until all are written.
    keep = ["strip.txt", "out.glb", "out.gltf"]
    for sig in (signal.SIGTERM, signal.SIGKILL):
        name = signal.Signals(sig).name
        for attempt in range(10):
            caught, status = signal_while_writing([convert, "strip.txt", "out.gltf"], d, keep, sig,
                                                  lambda names: names == [])
            if caught:
                check(status == -sig, f"{name}: exit status {status}")
                break
            for left in leftovers(d, keep):
                os.remove(os.path.join(d, left))
            with open(os.path.join(d, "out.gltf"), "wb") as f:
                f.write(OLD)
        check(caught, f"{name}: the program was never caught while writing")
        check(leftovers(d, keep) == [], f"{name}: files left {leftovers(d, keep)}")
        with open(os.path.join(d, "out.gltf"), "rb") as f:
            check(f.read() == OLD, f"{name}: out.gltf changed")

finish()
