"""ketrel2-info and ketrel2-convert on the command line: usage errors, load
errors with the library's own text, several files in one call, JSON
escaping of 8-bit names, files told by their content whatever their names,
and writes that fail without leaving a file behind. Exit status: 0 a file
was read, 1 a file could not be read or written, 2 the command line is
wrong."""
import json
import os
import resource
import signal
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "tooling"))
from common import CONVERT, INFO, check, finish, run, workdir  # noqa: E402

info = os.path.abspath(INFO)
convert = os.path.abspath(CONVERT)
EMPTY_BIN = b"qmb" + bytes(8)  # magic, no meshes, no materials

with workdir() as d:
    with open(os.path.join(d, "empty.bin"), "wb") as f:
        f.write(EMPTY_BIN)
    with open(os.path.join(d, "other.OBJ"), "wb") as f:
        f.write(EMPTY_BIN)

    # Usage errors: status 2, the usage line, nothing on standard output.
    for args in ([info], [info, "--full"], [info, "--bogus", "empty.bin"],
                 [convert], [convert, "empty.bin"], [convert, "a.bin", "b.bin", "c.bin"],
                 [convert, "empty.bin", "out.obj"]):
        status, out, err = run(args, cwd=d)
        check(status == 2, f"{args[1:]}: status {status}, expected 2")
        check("usage:" in err, f"{args[1:]}: no usage line: {err!r}")
        check(out == b"", f"{args[1:]}: printed {out!r}")
    check(not os.path.exists(os.path.join(d, "out.obj")), "a usage error wrote a file")
    # An input name the library does not know is no usage error: the file is
    # told by its content, and a missing one cannot be read.
    status, out, err = run([convert, "model.obj", "out.bin"], cwd=d)
    check(status == 1 and "model.obj: Cannot open file model.obj" in err and "usage:" not in err,
          f"missing model.obj: {status} {err!r}")

    # A missing file: the library's text on standard error, nothing on
    # standard output, status 1.
    for name in ("missing.txt", "missing.3ds", "missing.bin", "missing.bvh"):
        status, out, err = run([info, name], cwd=d)
        check(status == 1, f"{name}: status {status}, expected 1")
        check(out == b"", f"{name}: printed {out!r}")
        check(err.strip() == f"ketrel2-info: {name}: Cannot open file {name}", f"{name}: stderr {err!r}")
    status, out, err = run([info, "--skeleton", "missing.txt"], cwd=d)
    check(status == 1 and "Cannot open file missing.txt" in err and out == b"", "--skeleton on a missing file")

    # Several files: an array of the ones that loaded, in order; the error
    # of the missing one; status 1 after all of them.
    status, out, err = run([info, "empty.bin", "missing.txt", "other.OBJ", "empty.bin"], cwd=d)
    check(status == 1, f"mixed files: status {status}")
    check("Cannot open file missing.txt" in err, f"mixed files: stderr {err!r}")
    doc = json.loads(out)
    check(isinstance(doc, list) and [e["file"] for e in doc] == ["empty.bin", "other.OBJ", "empty.bin"],
          f"mixed files: {out!r}")
    # A name without a known extension: the content decides (a binary model
    # of nothing), with no word about the name and a note that it holds no
    # meshes.
    other = doc[1]
    check(other["kind"] == "model" and other["num_meshes"] == 0 and other["meshes"] == []
          and other["materials"] == [] and other["skeletons"] == [] and other["draw_order"] == [],
          f"unknown extension: {other}")
    check("ketrel2-info: warning: other.OBJ holds no meshes" in err and "other.OBJ is named" not in err,
          f"unknown extension: {err!r}")

    # All files failing in an array call still gives valid JSON: [].
    status, out, err = run([info, "missing.txt", "missing.3ds"], cwd=d)
    check(status == 1 and json.loads(out) == [], f"all failing: {status} {out!r}")

    # One file: a single object, not an array.
    status, out, err = run([info, "empty.bin"], cwd=d)
    doc = json.loads(out)
    check(status == 0 and isinstance(doc, dict) and doc["file"] == "empty.bin" and doc["num_meshes"] == 0
          and doc["bounds"] == {"min": [0, 0, 0], "max": [0, 0, 0]}, f"empty.bin: {out!r}")

    # Names are 8-bit text: quotes, backslashes and control characters are
    # escaped, bytes of 0x80 and above read back as Latin-1 characters.
    raw = b'we"ird\\name\t\x01\x7f\xe9\xff.obj'
    # The file is there to be read ("\\" in a name is taken as "/").
    os.mkdir(os.path.join(os.fsencode(d), b'we"ird'))
    with open(os.path.join(os.fsencode(d), raw.replace(b"\\", b"/")), "wb") as f:
        f.write(EMPTY_BIN)
    status, out, err = run([info, raw], cwd=d)
    check(status == 0, f"odd name: status {status}")
    check(all(b < 0x80 for b in out), "output is not plain ASCII")
    doc = json.loads(out)
    check(doc["file"].encode("latin-1") == raw, f"odd name read back as {doc['file']!r}")

    # Convert: a load error is the library's text and status 1, no output.
    status, out, err = run([convert, "missing.3ds", "out.bin"], cwd=d)
    check(status == 1 and "Cannot open file missing.3ds" in err, f"convert missing: {status} {err!r}")
    check(not os.path.exists(os.path.join(d, "out.bin")), "convert of a missing file wrote out.bin")

    # Convert: writes that cannot succeed leave nothing behind.
    before = sorted(os.listdir(d))
    status, out, err = run([convert, "empty.bin", "no/such/folder/out.bin"], cwd=d)
    check(status == 1 and "Cannot create file no/such/folder/out.bin" in err, f"missing folder: {status} {err!r}")
    os.mkdir(os.path.join(d, "taken.bin"))
    status, out, err = run([convert, "empty.bin", "taken.bin"], cwd=d)
    check(status == 1 and "Cannot create file taken.bin" in err, f"target is a folder: {status} {err!r}")
    check(sorted(os.listdir(d)) == sorted(before + ["taken.bin"]), f"files left: {sorted(os.listdir(d))}")
    check(os.listdir(os.path.join(d, "taken.bin")) == [], "wrote into the folder")

    # Convert onto an existing file replaces it whole.
    with open(os.path.join(d, "out.bin"), "wb") as f:
        f.write(b"old contents that are longer than the new file")
    status, err = run([convert, "empty.bin", "out.bin"], cwd=d)[0::2]
    check(status == 0, f"convert empty.bin: {status} {err!r}")
    with open(os.path.join(d, "out.bin"), "rb") as f:
        check(f.read() == EMPTY_BIN, "out.bin is not the empty model")
    mask = os.umask(0)
    os.umask(mask)
    mode = os.stat(os.path.join(d, "out.bin")).st_mode & 0o777
    check(mode == 0o666 & ~mask, f"out.bin has mode {oct(mode)}, not that of a new file")
    check(sorted(os.listdir(d)) == sorted(before + ["taken.bin", "out.bin"]), f"files left: {sorted(os.listdir(d))}")
    check("ketrel2-convert: warning: empty.bin holds no meshes" in err, f"an empty model converted without a note: {err!r}")

    # A write that fails half way (a file-size limit stands in for a full
    # disk): status 1, the old file untouched, no temporary file left.
    def small_files():
        resource.setrlimit(resource.RLIMIT_FSIZE, (64, 64))
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)

    demo = os.path.join(os.environ.get("KETREL_SOURCE_DIR", "."), "data", "meshes", "test.txt")
    before = sorted(os.listdir(d))
    proc = subprocess.run([convert, demo, "out.bin"], cwd=d, capture_output=True, preexec_fn=small_files)
    err = proc.stderr.decode("latin-1")
    check(proc.returncode == 1 and "Cannot create file out.bin: File too large" in err,
          f"full disk: {proc.returncode} {err!r}")
    with open(os.path.join(d, "out.bin"), "rb") as f:
        check(f.read() == EMPTY_BIN, "a failed write changed out.bin")
    check(sorted(os.listdir(d)) == before, f"files left after a failed write: {sorted(os.listdir(d))}")

    # A file that holds no model or skeleton, whatever its name: status 1,
    # nothing printed or written.
    with open(os.path.join(d, "foreign.bin"), "wb") as f:
        f.write(b"PK\3\4 not a model at all")
    status, out, err = run([info, "foreign.bin"], cwd=d)
    check(status == 1 and out == b"" and err == "ketrel2-info: foreign.bin is not a model or skeleton file\n",
          f"foreign.bin: {status} {out!r} {err!r}")
    status, out, err = run([convert, "foreign.bin", "foreign-out.bin"], cwd=d)
    check(status == 1 and err == "ketrel2-convert: foreign.bin is not a model or skeleton file\n",
          f"convert foreign.bin: {status} {err!r}")
    check(not os.path.exists(os.path.join(d, "foreign-out.bin")), "convert of foreign.bin wrote a file")

finish()
