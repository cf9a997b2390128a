"""tools/fuzz.sh on two small libFuzzer targets built here with clang, one
that crashes on the input "xy" and one that never fails: the crash fails
the run and its input is kept in the findings folder and listed; a later
run still fails while the finding is kept; an input that was only slow is
listed but fails nothing; once the folder is empty the run passes."""
import glob
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ.get("KETREL_SOURCE_DIR", os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(HERE, "lib"))
from checks import check, fail, finish  # noqa: E402

TARGET = r"""
#include <cstddef>
#include <cstdint>
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
#ifdef CRASH
  if (size >= 2 && data[0] == 'x' && data[1] == 'y') __builtin_trap();
#endif
  return data == nullptr && size > 0;
}
"""

if shutil.which("clang++") is None:
    fail("clang++ is not installed (bash tools/deps.sh test installs it)")

work = tempfile.mkdtemp(prefix="ketrel2-fuzz-")
try:
    build = os.path.join(work, "build")
    findings = os.path.join(work, "findings")
    os.makedirs(os.path.join(build, "fuzz"))
    source = os.path.join(work, "target.cpp")
    with open(source, "w") as f:
        f.write(TARGET)
    for name, defines in (("crashy", ["-DCRASH"]), ("steady", [])):
        subprocess.run(["clang++", "-fsanitize=fuzzer", "-O1"] + defines +
                       [source, "-o", os.path.join(build, "fuzz", "fuzz_" + name)], check=True, timeout=120)

    def fuzz():
        proc = subprocess.run(["bash", os.path.join(SOURCE, "tools", "fuzz.sh"), build, "5", findings],
                              capture_output=True, text=True, timeout=300)
        return proc.returncode, proc.stdout

    # The crash is found, kept and listed; the steady target is clean.
    status, out = fuzz()
    check(status == 1, "a run that crashed exited %d" % status)
    check("fuzz crashy: FAILED" in out, "the crashing target is not reported: %s" % out[-2000:])
    check("fuzz steady: clean" in out, "the steady target is not reported clean: %s" % out[-2000:])
    kept = glob.glob(os.path.join(findings, "crashy", "crash-*"))
    if check(len(kept) == 1, "crash inputs kept: %r" % kept):
        with open(kept[0], "rb") as f:
            check(f.read().startswith(b"xy"), "the kept input is not the one that crashes")
        check("fuzz finding: %s" % kept[0] in out, "the finding is not listed: %s" % out[-2000:])
    check(os.listdir(os.path.join(findings, "steady")) == [], "the steady target left findings")

    # Without the crashing target the kept finding still fails the run.
    os.remove(os.path.join(build, "fuzz", "fuzz_crashy"))
    status, out = fuzz()
    check(status == 1, "a run with a kept finding exited %d" % status)
    check("1 finding(s) kept" in out, "the kept finding is not counted: %s" % out[-2000:])

    # A slow input is listed only; with the crash gone the run passes.
    for path in kept:
        os.remove(path)
    slow = os.path.join(findings, "steady", "slow-unit-0123")
    with open(slow, "wb") as f:
        f.write(b"slow")
    status, out = fuzz()
    check(status == 0, "a run with only a slow input exited %d: %s" % (status, out[-2000:]))
    check("fuzz finding: %s" % slow in out, "the slow input is not listed: %s" % out[-2000:])
finally:
    shutil.rmtree(work, ignore_errors=True)

finish()
