#!/usr/bin/env python3
"""Loading a large .glb against the floor and against assimp, in one run.
Usage:

    bench/floor/gltf_load.py BUILD_DIR [--runs R] [--dir DIR] [--before OTHER_BUILD_DIR]

BUILD_DIR is a Release build with the benchmarks (KETREL_BENCH=ON). The file
is the floor measurement's 198 MB 3DS scene (BUILD_DIR/bench/write_floor_files)
converted to .glb by ketrel2-convert (about 210 MB: 112 meshes of 60,000
vertices and faces). Three programs read it from the page cache, started in
turn R times: `ketrel2-info FILE` (the whole process: the glTF reader into
the model, then the summary), BUILD_DIR/bench/read_whole_file FILE (the file
into freshly allocated memory and nothing else) and `assimp info FILE`
(Debian's assimp and its glTF importer, without post-processing). The table
shows each one's median wall time and peak resident memory and the ratios
the goals are set on: ours against the floor (goal at most 2) and assimp
against ours (goal at least 3). With --before, OTHER_BUILD_DIR's ketrel2-info
(an earlier build) runs in the same turns, and its ratios are shown beside.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

FLOOR_GOAL = 2.0
ASSIMP_GOAL = 3.0


def run(command):
    """Wall seconds and peak resident bytes of one run of `command`."""
    start = time.perf_counter()
    proc = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    seconds = time.perf_counter() - start
    error = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("%s failed: %s" % (" ".join(command), error))
    return seconds, usage.ru_maxrss * 1024


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--dir", help="folder for the files (kept; written only when missing)")
    parser.add_argument("--before", help="another build whose ketrel2-info runs in the same turns")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    info = os.path.join(build, "ketrel2-info")
    convert = os.path.join(build, "ketrel2-convert")
    floor = os.path.join(build, "bench", "read_whole_file")
    writer = os.path.join(build, "bench", "write_floor_files")
    for program in (info, convert, floor, writer):
        if not os.access(program, os.X_OK):
            sys.exit("missing %s (a Release build with -DKETREL_BENCH=ON)" % program)
    if shutil.which("assimp") is None:
        sys.exit("assimp is not installed (tools/deps.sh test)")
    folder = args.dir or tempfile.mkdtemp(prefix="ketrel2-gltf-load-")
    try:
        os.makedirs(folder, exist_ok=True)
        source = os.path.join(folder, "scene.3ds")
        glb = os.path.join(folder, "scene.glb")
        if not os.path.exists(source):
            subprocess.run([writer, folder], check=True, stdout=subprocess.DEVNULL)
        if not os.path.exists(glb):
            subprocess.run([convert, source, glb], check=True, stderr=subprocess.DEVNULL)
        commands = {"ours": [info, glb], "floor": [floor, glb], "assimp": ["assimp", "info", glb]}
        if args.before:
            before = os.path.join(os.path.abspath(args.before), "ketrel2-info")
            if not os.access(before, os.X_OK):
                sys.exit("missing %s" % before)
            commands["before"] = [before, glb]
        for command in commands.values():
            run(command)  # the file into the page cache, each program once
        times = {name: [] for name in commands}
        peaks = {name: 0 for name in commands}
        for _ in range(args.runs):
            for name, command in commands.items():
                seconds, peak = run(command)
                times[name].append(seconds)
                peaks[name] = max(peaks[name], peak)
        size = os.path.getsize(glb)
        median = {name: statistics.median(values) for name, values in times.items()}
        print("%s: %.1f MB, median of %d interleaved runs each, from the page cache" % (glb, size / 1e6, args.runs))
        print("%-7s %9s %9s" % ("program", "seconds", "peak MB"))
        for name in commands:
            print("%-7s %9.3f %9.1f" % (name, median[name], peaks[name] / 1e6))
        print("ours / floor  %6.2f  (goal at most %.1f)" % (median["ours"] / median["floor"], FLOOR_GOAL))
        print("assimp / ours %6.2f  (goal at least %.1f)" % (median["assimp"] / median["ours"], ASSIMP_GOAL))
        if args.before:
            print("before: %.2f times the floor, assimp %.2f times slower; ours takes %.2f of its time" %
                  (median["before"] / median["floor"], median["assimp"] / median["before"],
                   median["ours"] / median["before"]))
    finally:
        if not args.dir:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
