"""The demo's start-up and frame rate on Windows (under Wine) against Linux,
on the same llvmpipe, in one run: each demo runs three times in a folder of
its own on one Xvfb of this run; start-up is the time from the start of the
process to its window's first frame-rate caption minus the one second the
caption waits for (so: to the first drawn second), the frame rate the
caption's number, read four times a second apart after it first appears.

    python3 bench/windows/demo_wine.py [LINUX_BUILD] [WINDOWS_BUILD]
(defaults build/test and build/windows; a Wine prefix is made in a
temporary folder)"""
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e", "lib"))
sys.path.insert(0, os.path.join(ROOT, "tests", "windows", "e2e", "lib"))
import demo_harness  # noqa: E402
import wine  # noqa: E402

linux_build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "test")
windows_build = sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "build", "windows")
CAPTION = re.compile(r"^Ketrel2 Demo   \[(\d+) FPS\]$")


def run_once(command, env, work):
    started = time.time()
    process = subprocess.Popen(command, cwd=work, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    window = None
    rates = []
    first = None
    try:
        deadline = started + 60
        while time.time() < deadline and len(rates) < 5:
            if window is None:
                found = subprocess.run(["xdotool", "search", "--name", "^Ketrel2 Demo"], capture_output=True, text=True)
                window = found.stdout.split()[0] if found.stdout.split() else None
            if window is not None:
                match = CAPTION.match(wine.window_name(window) or "")
                if match:
                    if first is None:
                        first = time.time() - started
                        rates.append(int(match.group(1)))
                        next_read = time.time() + 1.0
                    elif time.time() >= next_read:
                        rates.append(int(match.group(1)))
                        next_read += 1.0
            time.sleep(0.01)
        if window is not None:
            demo_harness.send_keys(window, "Escape")
        process.wait(timeout=30)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    return (first - 1.0 if first else None), rates[1:]


demo_harness._start_own_display()
prefix = wine.Prefix()
work = tempfile.mkdtemp(prefix="ketrel2-bench-wine-")
try:
    for name in ("meshes", "textures"):
        shutil.copytree(os.path.join(ROOT, "data", name), os.path.join(work, "data", name))
    shutil.copy(os.path.join(linux_build, "ketrel2-demo"), os.path.join(work, "ketrel2-demo"))
    shutil.copy(os.path.join(windows_build, "ketrel2-demo.exe"), os.path.join(work, "ketrel2-demo.exe"))
    linux_env = dict(os.environ, SDL_VIDEODRIVER="x11", MESA_SHADER_CACHE_DISABLE="true")
    wine_env = dict(prefix.env, MESA_SHADER_CACHE_DISABLE="true")
    # Wine's first start in a prefix sets the prefix up; not counted.
    prefix.run("cmd.exe", "/c", "exit", cwd=work, timeout=120)
    results = {"Linux": [], "Windows under Wine": []}
    for _ in range(3):
        results["Linux"].append(run_once([os.path.join(work, "ketrel2-demo")], linux_env, os.path.join(work, "data")))
        results["Windows under Wine"].append(run_once(prefix.command(os.path.join(work, "ketrel2-demo.exe")), wine_env,
                                                      os.path.join(work, "data")))
    for name, runs in results.items():
        starts = [s for s, _ in runs if s is not None]
        rates = [r for _, rs in runs for r in rs]
        print("%-20s start-up to the first drawn second: median %.2f s (%s); frame rate: median %s FPS (%s)" % (
            name, statistics.median(starts) if starts else float("nan"), ", ".join("%.2f" % s for s in starts),
            statistics.median(rates) if rates else "?", ", ".join(str(r) for r in rates)))
finally:
    shutil.rmtree(work, ignore_errors=True)
