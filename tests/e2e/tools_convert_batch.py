"""ketrel2-convert's batch form on a folder of good, broken and unrelated
files: the good ones written into a mirrored tree, each failure named once,
unrelated files passed over without a word, a summary, exit 1; a progress
line only on a terminal; outputs that would collide or replace an input
refused; usage errors; SIGTERM stops the batch, leaving only whole files."""
import os
import pty
import select
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "tooling"))
from common import CONVERT, check, convert, finish, info, run, workdir  # noqa: E402

SOURCE = os.environ.get("KETREL_SOURCE_DIR", ".")
DEMO = os.path.join(SOURCE, "data", "meshes", "test.txt")
BVH = os.path.join(SOURCE, "tests", "fixtures", "bvh", "branching.bvh")
convert_bin = os.path.abspath(CONVERT)

BROKEN_TEXT = '// a vertex count that is no number\nMeshes: 1\n"A" 0 -1\nabc\n0\n0\nMaterials: 0\n'


def batch(*args, cwd=None):
    status, out, err = run([convert_bin] + list(args), cwd=cwd)
    check(out == b"", f"the batch printed on standard output: {out!r}")
    return status, err


def errors_of(err):
    """The failure lines (neither warnings nor the summary)."""
    return [line for line in err.splitlines()
            if not line.startswith("ketrel2-convert: warning: ") and " converted, " not in line]


with workdir() as d:
    src = os.path.join(d, "models")
    os.makedirs(os.path.join(src, "sub", "deeper"))
    shutil.copy(DEMO, os.path.join(src, "demo.txt"))
    shutil.copy(BVH, os.path.join(src, "sub", "walk.bvh"))
    status, _ = convert(DEMO, os.path.join(src, "sub", "scene.3ds"))
    check(status == 0, "could not make the 3DS input")
    status, _ = convert(DEMO, os.path.join(src, "sub", "deeper", "crate.bin"))
    check(status == 0, "could not make the .bin input")
    with open(os.path.join(src, "sub", "broken.txt"), "w") as f:
        f.write(BROKEN_TEXT)
    # Files are told by their content: a text model under another name is
    # converted too.
    shutil.copy(DEMO, os.path.join(src, "sub", "renamed.dat"))
    for name, data in (("notes.md", b"# not a model\n"), ("picture.png", b"\x89PNG\r\n\x1a\n"),
                       (os.path.join("sub", "mesh.obj"), b"v 0 0 0\n")):
        with open(os.path.join(src, name), "wb") as f:
            f.write(data)

    # To text, three at a time: five written, one failure, exit 1.
    out = os.path.join(d, "out")
    status, err = batch("--to", "txt", "--out", out, "--jobs", "3", src)
    check(status == 1, f"exit {status}, expected 1: {err}")
    failures = errors_of(err)
    check(len(failures) == 1 and "sub/broken.txt: " in failures[0]
          and "'abc' is not a valid integer value" in failures[0], f"failures: {failures}")
    for unrelated in ("notes.md", "picture.png", "mesh.obj"):
        check(unrelated not in err, f"{unrelated} was mentioned: {err}")
    check("ketrel2-convert: 5 files converted, 1 failed" in err, f"no summary: {err}")
    check("\r" not in err and "files/s" not in err, "a progress line on a standard error that is no terminal")
    written = sorted(os.path.relpath(os.path.join(root, f), out) for root, _, files in os.walk(out) for f in files)
    check(written == ["demo.txt", "sub/deeper/crate.txt", "sub/renamed.txt", "sub/scene.txt", "sub/walk.txt"],
          f"written: {written}")
    # The outputs are what a one-file conversion gives.
    single = os.path.join(d, "single.txt")
    convert(os.path.join(src, "sub", "scene.3ds"), single)
    with open(single, "rb") as a, open(os.path.join(out, "sub", "scene.txt"), "rb") as b:
        check(a.read() == b.read(), "the batch's scene.txt differs from a one-file conversion")
    source, back = info(DEMO, full=True), info(os.path.join(out, "demo.txt"), full=True)
    if source and back:
        check(source["meshes"] == back["meshes"] and source["materials"] == back["materials"],
              "demo.txt through the batch reads back differently")

    # To 3DS the motion capture is a failure too; the files named on the
    # command line go to the folder itself.
    out3ds = os.path.join(d, "out3ds")
    status, err = batch("--to", "3ds", "--out", out3ds, os.path.join(src, "sub", "walk.bvh"),
                        os.path.join(src, "demo.txt"))
    failures = errors_of(err)
    check(status == 1 and len(failures) == 1 and "walk.bvh: a skeleton has no 3DS form" in failures[0],
          f"bvh to 3ds in a batch: {status} {failures}")
    check(sorted(os.listdir(out3ds)) == ["demo.3ds"], f"3ds outputs: {os.listdir(out3ds)}")

    # All good: exit 0, with the default number of jobs.
    outglb = os.path.join(d, "outglb")
    status, err = batch("--to", "glb", "--out", outglb, os.path.join(src, "sub", "deeper"), os.path.join(src, "demo.txt"))
    check(status == 0 and "2 files converted, 0 failed" in err, f"good batch: {status} {err}")
    check(sorted(os.listdir(outglb)) == ["crate.glb", "demo.glb"], f"glb outputs: {os.listdir(outglb)}")

    # Two inputs with one output name, and an output that is an input.
    clash = os.path.join(d, "clash")
    os.makedirs(clash)
    shutil.copy(DEMO, os.path.join(clash, "a.txt"))
    shutil.copy(os.path.join(src, "sub", "scene.3ds"), os.path.join(clash, "a.3ds"))
    status, err = batch("--to", "glb", "--out", os.path.join(d, "outclash"), clash)
    check(status == 1 and "a.txt: its output" in err and "is also the output of" in err, f"clash: {status} {err}")
    check(os.path.exists(os.path.join(d, "outclash", "a.glb")), "the first of two clashing inputs was not written")
    status, err = batch("--to", "txt", "--out", clash, clash)
    check(status == 1 and "would replace an input file" in err, f"output over input: {status} {err}")
    with open(os.path.join(clash, "a.txt")) as f:
        check(f.read() == open(DEMO).read(), "an input was replaced")

    # Usage errors: status 2, nothing written.
    for args in (["--to", "txt", src], ["--out", out, src], ["--to", "obj", "--out", out, src],
                 ["--to", "txt", "--out", out, "--jobs", "0", src], ["--to", "txt", "--out", out, "--jobs", "x", src],
                 ["--to", "txt", "--out", out], ["--to", "txt", "--out", out, "--up", "y", src]):
        status, err = batch(*args)
        check(status == 2 and "usage:" in err, f"{args}: {status} {err!r}")

    # On a terminal: a progress line, which the summary replaces.
    master, slave = pty.openpty()
    proc = subprocess.Popen([convert_bin, "--to", "glb", "--out", os.path.join(d, "outtty"), src],
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=slave)
    os.close(slave)
    seen = b""
    while True:
        ready, _, _ = select.select([master], [], [], 30)
        if not ready:
            break
        try:
            chunk = os.read(master, 4096)
        except OSError:
            break
        if not chunk:
            break
        seen += chunk
    os.close(master)
    status = proc.wait(timeout=60)
    text = seen.decode("latin-1")
    check(status == 1, f"terminal batch exited {status}")
    check("\r\x1b[K" in text and "files/s" not in text.split("\r\x1b[K")[-1], f"progress line: {text!r}")
    check("5 files converted, 1 failed" in text.split("\r\x1b[K")[-1], f"summary after the progress: {text!r}")

    # SIGTERM in the middle: no new file starts, the ones being written are
    # finished, and the program ends by the signal, leaving no temporary
    # file.
    many = os.path.join(d, "many")
    os.makedirs(many)
    for k in range(400):
        shutil.copy(DEMO, os.path.join(many, f"m{k:03}.txt"))
    outmany = os.path.join(d, "outmany")
    proc = subprocess.Popen([convert_bin, "--to", "glb", "--out", outmany, "--jobs", "2", many],
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline and not (os.path.isdir(outmany) and os.listdir(outmany)):
        time.sleep(0.002)
    proc.send_signal(signal.SIGTERM)
    _, err = proc.communicate(timeout=60)
    check(proc.returncode == -signal.SIGTERM, f"stopped batch exited {proc.returncode}: {err[-300:]!r}")
    names = os.listdir(outmany)
    check(all(n.endswith(".glb") and not n.startswith(".") for n in names), f"left behind: {names}")
    check(0 < len(names) < 400, f"{len(names)} of 400 written before the signal")
    check(b"stopped by a signal" in err, f"no summary: {err[-300:]!r}")
    for n in names:
        with open(os.path.join(outmany, n), "rb") as f:
            data = f.read()
        check(len(data) >= 12 and data[:4] == b"glTF" and int.from_bytes(data[8:12], "little") == len(data),
              f"{n} is not a whole glb file")

finish()
