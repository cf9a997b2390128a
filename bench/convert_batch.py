#!/usr/bin/env python3
"""ketrel2-convert's batch form against one process per file. Usage:

    bench/convert_batch.py BUILD_DIR [--files N] [--runs R] [--to FORMAT]

A folder of N small files (the demo model as .txt, as .3ds and as .bin, and
a motion capture as .bvh, in turn) is converted to FORMAT (default glb)
three ways, each the best of R runs (the machine is shared: the best run is
the one least disturbed):

1. one batch on all cores: ketrel2-convert --to FORMAT --out DIR FOLDER
2. one batch on one core: the same with --jobs 1
3. a shell loop starting one ketrel2-convert per file

and the figures are printed as files per second, with the batch's speed-up
over the loop."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

parser = argparse.ArgumentParser()
parser.add_argument("build")
parser.add_argument("--files", type=int, default=400)
parser.add_argument("--runs", type=int, default=3)
parser.add_argument("--to", default="glb")
args = parser.parse_args()

source = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
convert = os.path.join(os.path.abspath(args.build), "ketrel2-convert")
demo = os.path.join(source, "data", "meshes", "test.txt")
bvh = os.path.join(source, "tests", "fixtures", "bvh", "branching.bvh")


def timed(command, out):
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    start = time.monotonic()
    subprocess.run(command, check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    seconds = time.monotonic() - start
    written = sum(len(files) for _, _, files in os.walk(out))
    return seconds, written


with tempfile.TemporaryDirectory(prefix="ketrel-batch-bench-") as d:
    folder = os.path.join(d, "in")
    os.makedirs(folder)
    kinds = []
    for ext in (".txt", ".3ds", ".bin"):
        path = os.path.join(d, "demo" + ext)
        if ext == ".txt":
            shutil.copy(demo, path)
        else:
            subprocess.run([convert, demo, path], check=True, stderr=subprocess.DEVNULL)
        kinds.append(path)
    if args.to != "3ds" and args.to != "bin":
        kinds.append(bvh)
    for k in range(args.files):
        src = kinds[k % len(kinds)]
        shutil.copy(src, os.path.join(folder, f"f{k:05}{os.path.splitext(src)[1]}"))
    total_bytes = sum(os.path.getsize(os.path.join(folder, f)) for f in os.listdir(folder))

    out = os.path.join(d, "out")
    loop = ('for f in "$1"/*; do b=$(basename "$f"); "$2" "$f" "$3/${b%.*}.' + args.to + '"; done')
    ways = [
        ("batch, all cores", [convert, "--to", args.to, "--out", out, folder]),
        ("batch, --jobs 1", [convert, "--to", args.to, "--out", out, "--jobs", "1", folder]),
        ("shell loop, one process per file", ["bash", "-c", loop, "loop", folder, convert, out]),
    ]
    print(f"{args.files} files ({total_bytes / args.files / 1024:.1f} KB on average) to {args.to}, "
          f"{os.cpu_count()} cores, best of {args.runs}")
    best = {}
    for name, command in ways:
        runs = [timed(command, out) for _ in range(args.runs)]
        seconds = min(s for s, _ in runs)
        written = runs[0][1]
        best[name] = seconds
        print(f"  {name:34} {seconds:7.3f} s  {args.files / seconds:8.1f} files/s  ({written} files written)")
    loop_seconds = best["shell loop, one process per file"]
    print(f"  speed-up over the loop: {loop_seconds / best['batch, all cores']:.1f}x on all cores, "
          f"{loop_seconds / best['batch, --jobs 1']:.1f}x on one")
sys.exit(0)
