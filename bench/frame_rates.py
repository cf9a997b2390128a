#!/usr/bin/env python3
"""Frame rates of ketrel2-view's two drawing paths on large 3DS scenes, on
whatever OpenGL the viewer gets (with no display: SDL's offscreen driver
over Mesa's EGL, llvmpipe here). Usage:

    bench/frame_rates.py BUILD_DIR [--runs R] [--size WxH]

The scenes come from BUILD_DIR/bench/write_sphere_scene (the tests' 3DS
writer): 200 closed spheres on a floor, filling the same part of the
picture whatever their tessellation.

1. Both paths at 1,000,002 triangles (5000 per sphere), shadows off and on,
   the ratio of the array path's frame rate to the per-triangle path's
   (goal: at least 5 with shadows off), and of each path's shadowed frame
   rate to its unshadowed one (goal for arrays: at least 0.45).
2. Frame time against triangle count, shadows off: 200 spheres of 50, 500
   and 5000 triangles (10k, 100k, 1M), less the frame time of the same
   spheres at 6 triangles each (what a frame costs without the triangles:
   clearing, the floor, the swap), per triangle; goal: the three within 25%
   of each other.
3. What anti-aliasing costs: the arrays path with shadows on, 0, 2, 4 and 8
   samples a pixel, on the nearly empty scene (spheres of 6 triangles: the
   cost per pixel) and on the million triangles (the cost beside the
   geometry's). Sections 1 and 2 run with --samples 0, so their figures do
   not depend on the viewer's default.

Each figure is the best of R runs of `ketrel2-view --benchmark N` (the
machine is shared: the best run is the one least disturbed); N is chosen so
that a run takes about a second."""
import argparse
import os
import re
import subprocess
import sys
import tempfile

LAST_LINE = re.compile(r"^frames (\d+) seconds (\d+\.\d+) fps (\d+\.\d+)$")


def headless_env():
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"):
        env.pop(name, None)
    env.setdefault("MESA_SHADER_CACHE_DISABLE", "true")
    return env


def run_viewer(view, scene, path, shadows, frames, size, samples=0):
    proc = subprocess.run([view, "--benchmark", str(frames), "--size", size, "--draw", path, "--shadows", shadows,
                           "--samples", str(samples), scene],
                          env=headless_env(), capture_output=True, text=True, timeout=900)
    lines = proc.stdout.strip().splitlines()
    match = LAST_LINE.match(lines[-1]) if proc.returncode == 0 and lines else None
    if match is None:
        sys.exit("ketrel2-view failed (%d): %s%s" % (proc.returncode, proc.stdout, proc.stderr))
    return int(match.group(1)), float(match.group(2)), lines[0]


def seconds_per_frame(view, scene, path, shadows, runs, size, samples=0):
    """The best of `runs` runs, each about a second long."""
    frames, seconds, first = run_viewer(view, scene, path, shadows, 2, size, samples)
    per_frame = seconds / frames
    count = max(3, min(500, int(1.0 / max(per_frame, 1e-4))))
    best = None
    for _ in range(runs):
        frames, seconds, first = run_viewer(view, scene, path, shadows, count, size, samples)
        best = seconds / frames if best is None else min(best, seconds / frames)
    return best, first


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--size", default="1024x768")
    args = parser.parse_args()
    view = os.path.abspath(os.path.join(args.build, "ketrel2-view"))
    writer = os.path.abspath(os.path.join(args.build, "bench", "write_sphere_scene"))

    work = tempfile.mkdtemp(prefix="ketrel2-frame-rates-")
    try:
        def scene(name, rings, segments):
            path = os.path.join(work, name + ".3ds")
            subprocess.run([writer, path, "200", str(rings), str(segments)], check=True, capture_output=True)
            return path

        million = scene("spheres-5000", 51, 50)
        print("Scene: 200 spheres of 5000 triangles on a floor, %s, best of %d runs" % (args.size, args.runs))
        rates = {}
        for shadows in ("off", "on"):
            for path in ("arrays", "triangles"):
                spf, first = seconds_per_frame(view, million, path, shadows, args.runs, args.size)
                rates[(path, shadows)] = 1.0 / spf
                print("  %-9s shadows %-3s  %8.2f fps  %9.2f ms per frame" % (path, shadows, 1.0 / spf, 1000 * spf))
        print("  (%s)" % first.split(": ", 2)[-1])
        for shadows in ("off", "on"):
            ratio = rates[("arrays", shadows)] / rates[("triangles", shadows)]
            goal = "  (goal: at least 5)" if shadows == "off" else ""
            print("Arrays / triangles, shadows %s: %.2f x%s" % (shadows, ratio, goal))
        for path in ("arrays", "triangles"):
            ratio = rates[(path, "on")] / rates[(path, "off")]
            goal = "  (goal: at least 0.45)" if path == "arrays" else ""
            print("Shadows on / off, %s: %.2f%s" % (path, ratio, goal))

        print("Frame time against triangles, shadows off (200 spheres, the same picture area):")
        base_scene = scene("spheres-6", 2, 3)
        sizes = [("spheres-50", 6, 5), ("spheres-500", 11, 25), ("spheres-5000", 51, 50)]
        for path in ("arrays", "triangles"):
            base, _ = seconds_per_frame(view, base_scene, path, "off", args.runs, args.size)
            per_triangle = []
            for name, rings, segments in sizes:
                triangles = 200 * 2 * segments * (rings - 1) + 2
                spf, _ = seconds_per_frame(view, scene(name, rings, segments), path, "off", args.runs, args.size)
                marginal = (spf - base) / (triangles - 1202)
                per_triangle.append(marginal)
                print("  %-9s %8d triangles  %9.2f ms per frame  %7.1f ns per triangle beyond the %.2f ms of 1202"
                      % (path, triangles, 1000 * spf, 1e9 * marginal, 1000 * base))
            spread = max(per_triangle) / min(per_triangle) - 1 if min(per_triangle) > 0 else float("inf")
            print("  %-9s largest per-triangle time %.0f%% above the smallest (goal: within 25%%)" % (path, 100 * spread))

        print("Anti-aliasing, arrays, shadows on:")
        for label, path_of in (("6-triangle spheres", base_scene), ("5000-triangle spheres", million)):
            for samples in (0, 2, 4, 8):
                spf, _ = seconds_per_frame(view, path_of, "arrays", "on", args.runs, args.size, samples)
                print("  %-22s %d samples  %8.2f fps  %9.2f ms per frame" % (label, samples, 1.0 / spf, 1000 * spf))
    finally:
        import shutil
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
