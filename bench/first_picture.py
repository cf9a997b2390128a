#!/usr/bin/env python3
"""How long a user waits for ketrel2-view's first picture with shadows
against the same picture without them, and the memory each takes, on the
measurements' 3DS sphere scenes. Usage:

    bench/first_picture.py BUILD_DIR [--runs R] [--spheres N,N,...] [--size WxH]

The scenes come from BUILD_DIR/bench/write_sphere_scene: N closed spheres of
5000 triangles on a floor (200: 1,000,002 triangles; 2000: 10,000,002).
Each run is the whole process, `ketrel2-view --screenshot OUT.png --samples 0
--shadows off|on SCENE` with no display (SDL's offscreen driver over Mesa's
EGL): its wall time from start to exit, which holds the load, the set-up,
the frame and the PNG, and its peak resident size (the kernel's ru_maxrss
of the child). Shadows off and on run in turn, R times, so that a drift of
the machine's speed hits both alike; printed are the medians of each and
the median of the pairwise ratios on / off (goal: at most 1.35). One pair
of runs before them is not counted (it brings the file and the libraries
into the page cache)."""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def headless_env():
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"):
        env.pop(name, None)
    env.setdefault("MESA_SHADER_CACHE_DISABLE", "true")
    return env


def one_picture(view, scene, shadows, size, out):
    """Wall seconds and peak resident MB of one screenshot run."""
    start = time.monotonic()
    pid = os.fork()
    if pid == 0:
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, 1)
        os.dup2(devnull, 2)
        os.execve(view, [view, "--screenshot", out, "--size", size, "--samples", "0", "--shadows", shadows, scene],
                  headless_env())
    _, status, usage = os.wait4(pid, 0)
    seconds = time.monotonic() - start
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        sys.exit("ketrel2-view --screenshot failed on %s (shadows %s): status %d" % (scene, shadows, status))
    return seconds, usage.ru_maxrss / 1024.0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--spheres", default="200,2000")
    parser.add_argument("--size", default="1024x768")
    args = parser.parse_args()
    view = os.path.abspath(os.path.join(args.build, "ketrel2-view"))
    writer = os.path.abspath(os.path.join(args.build, "bench", "write_sphere_scene"))
    for program in (view, writer):
        if not os.access(program, os.X_OK):
            sys.exit("missing %s (build the viewer and the benchmarks)" % program)

    work = tempfile.mkdtemp(prefix="ketrel2-first-picture-")
    try:
        print("First picture, %s, --samples 0, medians of %d interleaved runs" % (args.size, args.runs))
        for count in (int(n) for n in args.spheres.split(",")):
            scene = os.path.join(work, "spheres-%d.3ds" % count)
            subprocess.run([writer, scene, str(count)], check=True, capture_output=True)
            out = os.path.join(work, "picture.png")
            runs = {"off": [], "on": []}
            # One pair first, not counted: the file and the libraries come
            # into the page cache.
            for shadows in ("off", "on"):
                one_picture(view, scene, shadows, args.size, out)
            for _ in range(args.runs):
                for shadows in ("off", "on"):
                    runs[shadows].append(one_picture(view, scene, shadows, args.size, out))
            off_s = statistics.median(r[0] for r in runs["off"])
            on_s = statistics.median(r[0] for r in runs["on"])
            off_mb = statistics.median(r[1] for r in runs["off"])
            on_mb = statistics.median(r[1] for r in runs["on"])
            ratio = statistics.median(on[0] / off[0] for on, off in zip(runs["on"], runs["off"]))
            print("  %5d spheres (%d triangles): shadows off %.3f s %6.0f MB, on %.3f s %6.0f MB: on / off %.2f"
                  "  (goal: at most 1.35)" % (count, count * 5000 + 2, off_s, off_mb, on_s, on_mb, ratio))
            os.remove(scene)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
