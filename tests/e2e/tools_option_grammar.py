"""One option grammar in every program: ketrel2-info, ketrel2-convert and
ketrel2-view take "--name VALUE" and "--name=VALUE" alike, "--" ends the
options, and every usage error (an unknown option, a missing value, a value
for an option that takes none, an invalid value) exits with 2, names what
was wrong and prints the usage line, writing nothing."""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "tooling"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
from common import CONVERT, INFO, check, finish, workdir  # noqa: E402
from viewer_run import headless_env  # noqa: E402

BUILD = os.environ.get("KETREL_BUILD_DIR", "build/test")
SOURCE = os.environ.get("KETREL_SOURCE_DIR", ".")
PROGRAMS = {
    "info": os.path.abspath(INFO),
    "convert": os.path.abspath(CONVERT),
    "view": os.path.abspath(os.path.join(BUILD, "ketrel2-view")),
}


def run(program, args, cwd):
    proc = subprocess.run([PROGRAMS[program]] + args, cwd=cwd, env=headless_env(), capture_output=True,
                          timeout=120)
    return proc.returncode, proc.stdout, proc.stderr.decode("utf-8", "replace")


# Usage errors: program, arguments, a text standard error must hold.
USAGE_ERRORS = [
    ("info", ["--bogus", "m.txt"], "unknown option --bogus"),
    ("info", ["--full=yes", "m.txt"], "--full takes no value"),
    ("info", [], "usage: ketrel2-info"),
    ("convert", ["--up", "x", "m.txt", "o.glb"], "--up takes z or y"),
    ("convert", ["--up=x", "m.txt", "o.glb"], "--up takes z or y"),
    ("convert", ["m.txt", "o.glb", "--up"], "--up needs a value"),
    ("convert", ["--textures=", "m.txt", "o.glb"], "--textures needs a folder"),
    ("convert", ["--bogus=1", "m.txt", "o.glb"], "unknown option --bogus"),
    ("view", ["--up=x", "m.txt"], "--up takes z or y"),
    ("view", ["--size", "0", "m.txt"], "--size takes"),
    ("view", ["--help=1"], "--help takes no value"),
    ("view", ["m.txt", "--screenshot"], "--screenshot needs a value"),
    ("view", ["--bogus", "m.txt"], "unknown option --bogus"),
]

with workdir() as d:
    shutil.copy(os.path.join(SOURCE, "data", "meshes", "test.txt"), os.path.join(d, "m.txt"))
    shutil.copy(os.path.join(d, "m.txt"), os.path.join(d, "-m.txt"))

    for program, args, expected in USAGE_ERRORS:
        status, out, err = run(program, args, d)
        label = f"{program} {' '.join(args)}"
        check(status == 2, f"{label}: status {status}, expected 2: {err!r}")
        check(expected in err, f"{label}: {expected!r} not in {err!r}")
        check("usage: ketrel2-" in err, f"{label}: no usage line: {err!r}")
        check(out == b"", f"{label}: printed {out[:200]!r}")
    check(sorted(os.listdir(d)) == ["-m.txt", "m.txt"], f"a usage error wrote a file: {os.listdir(d)}")

    # --help and -h: the usage on standard output, status 0, in every program.
    for program in PROGRAMS:
        for spelling in ("--help", "-h"):
            status, out, err = run(program, [spelling], d)
            check(status == 0 and out.startswith(b"usage: ketrel2-"), f"{program} {spelling}: {status} {out[:80]!r}")

    # A value after "=" or as the next argument gives the same result.
    status_a, _, err_a = run("convert", ["--up=y", "m.txt", "a.glb"], d)
    status_b, _, err_b = run("convert", ["m.txt", "--up", "y", "b.glb"], d)
    status_c, _, _ = run("convert", ["m.txt", "c.glb"], d)
    check(status_a == 0 and status_b == 0 and status_c == 0, f"convert: {status_a} {status_b} {status_c}: {err_a} {err_b}")
    if status_a == status_b == status_c == 0:
        with open(os.path.join(d, "a.glb"), "rb") as a, open(os.path.join(d, "b.glb"), "rb") as b, \
                open(os.path.join(d, "c.glb"), "rb") as c:
            a_bytes, b_bytes, c_bytes = a.read(), b.read(), c.read()
        check(a_bytes == b_bytes, "convert: --up=y and --up y wrote different files")
        check(a_bytes != c_bytes, "convert: --up y made no difference to the default z")

    status_a, out_a, _ = run("info", ["--full", "m.txt"], d)
    status_b, out_b, _ = run("info", ["m.txt", "--full"], d)
    check(status_a == 0 and out_a == out_b and len(out_a) > 100, "info: --full before and after the file differ")

    status_a, _, err_a = run("view", ["--size=64x48", "--up=y", "--screenshot=a.png", "m.txt"], d)
    status_b, _, err_b = run("view", ["--size", "64x48", "--up", "y", "--screenshot", "b.png", "m.txt"], d)
    check(status_a == 0 and status_b == 0, f"view: {status_a} {status_b}: {err_a} {err_b}")
    if status_a == status_b == 0:
        with open(os.path.join(d, "a.png"), "rb") as a, open(os.path.join(d, "b.png"), "rb") as b:
            check(a.read() == b.read(), "view: --name=VALUE and --name VALUE drew different pictures")

    # "--" ends the options: a file whose name starts with "-".
    status, out, err = run("info", ["--", "-m.txt"], d)
    check(status == 0 and b'"file": "-m.txt"' in out.replace(b'":"', b'": "'), f"info -- -m.txt: {status} {err!r}")
    status, _, err = run("convert", ["--", "-m.txt", "d.bin"], d)
    check(status == 0 and os.path.exists(os.path.join(d, "d.bin")), f"convert -- -m.txt: {status} {err!r}")

finish()
