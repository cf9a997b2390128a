#!/usr/bin/env python3
"""Memory of ketrel2-view drawing offscreen (no display at all: SDL's
offscreen driver over Mesa's EGL) against the number of frames drawn.
Usage:

    bench/offscreen_memory.py BUILD_DIR [--size WxH] [--frames N,N,...]

For each frame count, `ketrel2-view --benchmark N` on the demo's model, and
its peak resident size (the kernel's ru_maxrss of the child). The offscreen
swap waits for nothing on its own, so without the viewer's throttling Mesa
queues every frame drawn faster than it is rasterised: the peak then grows
with N (about 0.28 MB a frame at 1024x768 here). Goal: the peak after the
largest count within 16 MB of the peak after one frame."""
import argparse
import os
import resource
import subprocess
import sys


def peak_after(view, model, frames, size):
    env = dict(os.environ, MESA_SHADER_CACHE_DISABLE="true")
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"):
        env.pop(name, None)
    pid = os.fork()
    if pid == 0:
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, 1)
        os.execve(view, [view, "--benchmark", str(frames), "--size", size, model], env)
    _, status, usage = os.wait4(pid, 0)
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        sys.exit("ketrel2-view --benchmark %d failed (status %d)" % (frames, status))
    return usage.ru_maxrss / 1024.0  # kilobytes on Linux


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--size", default="1024x768")
    parser.add_argument("--frames", default="1,200,2000")
    args = parser.parse_args()
    source = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    view = os.path.join(os.path.abspath(args.build), "ketrel2-view")
    model = os.path.join(source, "data", "meshes", "test.txt")
    counts = [int(n) for n in args.frames.split(",")]
    peaks = []
    for frames in counts:
        peak = peak_after(view, model, frames, args.size)
        peaks.append(peak)
        print("offscreen %s, %6d frames: peak resident %.1f MB" % (args.size, frames, peak))
    growth = peaks[-1] - peaks[0]
    print("growth from %d to %d frames: %.1f MB (goal: at most 16 MB)" % (counts[0], counts[-1], growth))
    return 0 if growth <= 16 else 1


if __name__ == "__main__":
    sys.exit(main())
