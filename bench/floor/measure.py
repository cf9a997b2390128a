#!/usr/bin/env python3
"""The loaders and the .glb conversion against the physical floor, both sides
of each ratio in one run. Usage:

    bench/floor/measure.py BUILD_DIR [--runs R] [--dir DIR] [--only NAME...]

BUILD_DIR is a Release build with the benchmarks (KETREL_BENCH=ON). The large
files are written by BUILD_DIR/bench/write_floor_files into DIR (a temporary
folder by default, removed at the end): a 198 MB 3DS scene, a 200 MB binary
model, a 207 MB text model and a 100 MB BVH motion.

For each file, `ketrel2-info FILE` (its default output, the whole process) is
timed against BUILD_DIR/bench/read_whole_file FILE, a program that reads the
same file into freshly allocated memory and does nothing else. Both read
from the page cache (each file is read once before the runs), the two are
started in turn R times, and the table shows the median wall time of each,
their ratio, the goal, and ketrel2-info's peak resident memory against the
file's size. The conversion rows time `ketrel2-convert scene.3ds OUT.glb`
(and the same for the BVH motion) against the floor reading the input and
writing as many bytes as the .glb holds the way the converter makes its
output durable (a temporary file, fsync, rename); the row after each shows
the same floor without the fsync. The file-size columns of these rows are
the .glb's; peak/file is against the input.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

# name, file, goal for ours / floor
LOADS = [
    ("3DS", "scene.3ds", 2.5),
    (".bin", "model.bin", 1.5),
    ("text model", "model.txt", 3.0),
    ("BVH", "motion.bvh", 3.0),
]
CONVERSION_GOAL = 2.0


def run(command):
    """Wall seconds and peak resident bytes of one run of `command`."""
    start = time.perf_counter()
    proc = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    seconds = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    error = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    if proc.returncode != 0:
        sys.exit("%s failed (%d): %s" % (" ".join(command), proc.returncode, error))
    return seconds, usage.ru_maxrss * 1024


def compare(ours, floor, runs):
    """Medians of `runs` interleaved runs: ours, floor, ratio, our peak."""
    run(floor)  # the file into the page cache
    mine, base, peaks = [], [], []
    for _ in range(runs):
        seconds, peak = run(ours)
        mine.append(seconds)
        peaks.append(peak)
        base.append(run(floor)[0])
    ours_s, floor_s = statistics.median(mine), statistics.median(base)
    ratios = [a / b for a, b in zip(mine, base)]
    return ours_s, floor_s, statistics.median(ratios), max(peaks)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--dir", help="folder for the files (kept; written only when missing)")
    parser.add_argument("--only", nargs="*", help="rows to run: 3DS .bin 'text model' BVH glb")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    info = os.path.join(build, "ketrel2-info")
    convert = os.path.join(build, "ketrel2-convert")
    floor = os.path.join(build, "bench", "read_whole_file")
    writer = os.path.join(build, "bench", "write_floor_files")
    for program in (info, convert, floor, writer):
        if not os.access(program, os.X_OK):
            sys.exit("missing %s (a Release build with -DKETREL_BENCH=ON)" % program)
    folder = args.dir or tempfile.mkdtemp(prefix="ketrel2-floor-")
    try:
        os.makedirs(folder, exist_ok=True)
        if not all(os.path.exists(os.path.join(folder, f)) for _, f, _ in LOADS):
            subprocess.run([writer, folder], check=True, stdout=subprocess.DEVNULL)
        print("median of %d interleaved runs each, from the page cache" % args.runs)
        print("%-11s %8s %9s %9s %7s %5s %9s %9s" % ("work", "file MB", "ours s", "floor s", "ratio", "goal", "peak MB",
                                                  "peak/file"))
        for name, file_name, goal in LOADS:
            if args.only and name not in args.only:
                continue
            path = os.path.join(folder, file_name)
            size = os.path.getsize(path)
            ours_s, floor_s, ratio, peak = compare([info, path], [floor, path], args.runs)
            print("%-11s %8.1f %9.3f %9.3f %7.2f %5.1f %9.1f %9.2f" % (name, size / 1e6, ours_s, floor_s, ratio, goal,
                                                                     peak / 1e6, peak / size), flush=True)
        if not args.only or "glb" in args.only:
            # The goal is the 3DS scene's; the BVH motion's row has none.
            for source_name, label, goal in (("scene.3ds", "3DS->.glb", "%5.1f" % CONVERSION_GOAL),
                                             ("motion.bvh", "BVH->.glb", "%5s" % "-")):
                source = os.path.join(folder, source_name)
                glb = os.path.join(folder, "out.glb")
                run([convert, source, glb])
                glb_size = os.path.getsize(glb)
                for row, write in ((label, "--write"), ("  unsynced", "--write-unsynced")):
                    ours_s, floor_s, ratio, peak = compare([convert, source, glb],
                                                           [floor, source, write, glb + ".floor", str(glb_size)],
                                                           args.runs)
                    print("%-11s %8.1f %9.3f %9.3f %7.2f %s %9.1f %9.2f" % (row, glb_size / 1e6, ours_s, floor_s, ratio,
                                                                          goal, peak / 1e6,
                                                                          peak / os.path.getsize(source)),
                          flush=True)
                for leftover in (glb, glb + ".floor"):
                    if os.path.exists(leftover):
                        os.remove(leftover)
    finally:
        if not args.dir:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
