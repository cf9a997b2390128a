"""Shared helpers of the end-to-end tests of ketrel2-info and ketrel2-convert:
running the real binaries, reading their JSON and comparing loaded models."""
import json
import os
import struct
import subprocess
import sys
import tempfile

BUILD = os.environ.get("KETREL_BUILD_DIR", "build/test")
INFO = os.path.join(BUILD, "ketrel2-info")
CONVERT = os.path.join(BUILD, "ketrel2-convert")

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message, file=sys.stderr)
    return condition


def finish():
    if failures:
        print(f"{len(failures)} check(s) failed", file=sys.stderr)
        sys.exit(1)
    print("all checks passed")


def run(args, cwd=None):
    """Runs a tool; returns (status, stdout bytes, stderr text)."""
    proc = subprocess.run(args, cwd=cwd, capture_output=True, timeout=120)
    return proc.returncode, proc.stdout, proc.stderr.decode("latin-1")


def info(*files, full=False, skeleton=False, cwd=None):
    """ketrel2-info on files that must load; returns the parsed JSON."""
    args = [os.path.abspath(INFO)]
    if full:
        args.append("--full")
    if skeleton:
        args.append("--skeleton")
    status, out, err = run(args + list(files), cwd=cwd)
    if not check(status == 0, f"ketrel2-info {' '.join(map(str, files))} exited {status}: {err.strip()}"):
        return None
    return json.loads(out)


def convert(source, target, cwd=None):
    """ketrel2-convert; returns (status, warnings text)."""
    status, out, err = run([os.path.abspath(CONVERT), source, target], cwd=cwd)
    check(out == b"", f"ketrel2-convert printed on standard output: {out!r}")
    return status, err


def f32(x):
    """x rounded to a 32-bit float, as the library stores it."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


def workdir():
    return tempfile.TemporaryDirectory(prefix="ketrel-tools-")
