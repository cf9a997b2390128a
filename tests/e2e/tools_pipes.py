"""Models that are not regular files: ketrel2-info reads a text model through
a pipe (a name that leads to /dev/stdin) and through a FIFO to its end and
shows what the file itself gives; an empty pipe, a FIFO without a writer and
/dev/null fail with an error (exit 1) at once instead of loading as an empty
model or waiting for a writer."""
import json
import os
import subprocess
import sys
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "tooling"))
from common import INFO, check, finish, run, workdir  # noqa: E402

info = os.path.abspath(INFO)
demo = os.path.join(os.environ.get("KETREL_SOURCE_DIR", "."), "data", "meshes", "test.txt")

with workdir() as d:
    with open(demo, "rb") as f:
        text = f.read()
    status, expected, err = run([info, "--full", demo])
    check(status == 0, f"the demo model: {status} {err}")
    expected = json.loads(expected)

    def same_model(out, label):
        doc = json.loads(out)
        doc["file"] = expected["file"]
        for s_doc, s_exp in zip(doc["skeletons"], expected["skeletons"]):
            s_doc["file"] = s_exp["file"]
        check(doc == expected, f"{label}: the model differs from the file's")

    # A pipe on standard input, reached through a name ending in .txt.
    stdin_name = os.path.join(d, "stdin.txt")
    os.symlink("/dev/stdin", stdin_name)
    proc = subprocess.run([info, "--full", stdin_name], input=text, capture_output=True, timeout=60)
    check(proc.returncode == 0, f"pipe: exit {proc.returncode} {proc.stderr!r}")
    if proc.returncode == 0:
        same_model(proc.stdout, "pipe")
    proc = subprocess.run([info, stdin_name], input=b"", capture_output=True, timeout=60)
    err = proc.stderr.decode("latin-1")
    check(proc.returncode == 1 and proc.stdout == b"" and "is not a regular file and gave no data" in err,
          f"empty pipe: exit {proc.returncode} {proc.stdout!r} {err!r}")

    # A FIFO with a writer that comes once the reader waits.
    fifo = os.path.join(d, "fifo.txt")
    os.mkfifo(fifo)

    def write_fifo():
        with open(fifo, "wb") as f:  # blocks until ketrel2-info opens the FIFO
            f.write(text)

    writer = threading.Thread(target=write_fifo, daemon=True)
    writer.start()
    status, out, err = 1, b"", ""
    for attempt in range(200):
        # The tool does not wait for a writer: until the thread has opened
        # its end the FIFO gives no data and the load fails; try again.
        status, out, err = run([info, "--full", fifo])
        if status == 0 or not writer.is_alive():
            break
    writer.join(timeout=10)
    check(status == 0, f"FIFO with a writer: {status} {err!r}")
    if status == 0:
        same_model(out, "FIFO")

    # A FIFO that nobody writes: an error at once, not a hang.
    lonely = os.path.join(d, "lonely.3ds")
    os.mkfifo(lonely)
    try:
        status, out, err = run([info, lonely])
        check(status == 1 and out == b"" and "gave no data" in err, f"FIFO without writer: {status} {out!r} {err!r}")
    except subprocess.TimeoutExpired:
        check(False, "ketrel2-info waited for a writer of the FIFO")

    # A device that gives nothing.
    null_name = os.path.join(d, "null.bin")
    os.symlink("/dev/null", null_name)
    status, out, err = run([info, null_name])
    check(status == 1 and "gave no data" in err, f"/dev/null: {status} {err!r}")

finish()
