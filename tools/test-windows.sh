#!/usr/bin/env bash
# The stage "Windows build, tests under Wine": cross-builds the system for
# Windows x64 (cmake/mingw-w64-x86_64.cmake, warnings as errors, no
# benchmarks), makes one Wine prefix for the run in a temporary folder, runs
# the Windows build's tests under Wine (unit tests, real-context tests on
# WGL, the Win32 back end's tests, and the end-to-end tests of the Windows
# programs, whose outputs are compared with the Linux build's), then makes
# the package ketrel2-windows-x64.zip and checks what it holds.
# Usage: tools/test-windows.sh [LINUX_BUILD]   (default build/test, which
# tools/test.sh builds first; it is built here when missing)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
linux_build=${1:-build/test}
windows_build=${KETREL_WINDOWS_BUILD_DIR:-build/windows}
jobs=${KETREL_JOBS:-$(nproc)}

wine=$(command -v wine64 || true)
[ -n "$wine" ] || wine=/usr/lib/wine/wine64
if [ ! -x "$wine" ] || ! command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  echo "The Windows stage needs wine64 and g++-mingw-w64-x86-64-posix (bash tools/deps.sh test)" >&2
  exit 1
fi

if [ ! -x "$linux_build/ketrel2-info" ] || [ ! -x "$linux_build/tests/picture_dump" ]; then
  echo "== Linux build to compare with ($linux_build)"
  cmake -S . -B "$linux_build" -G Ninja -DKETREL_WERROR=ON >/dev/null
  cmake --build "$linux_build" -j "$jobs"
fi

echo "== Windows build (mingw-w64)"
started=$(date +%s)
cmake -S . -B "$windows_build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DKETREL_WERROR=ON -DKETREL_BENCH=OFF >/dev/null
cmake --build "$windows_build" -j "$jobs"
echo "Windows build: $(( $(date +%s) - started )) s"

work=$(mktemp -d)
# The prefix made here is a template that nothing runs in: every end-to-end
# test copies it, and the GoogleTest programs run in a copy of their own
# (their temporary files would otherwise change it while a copy is made).
export WINEPREFIX="$work/template" WINEDEBUG=-all
cleanup() {
  wineserver=$(dirname "$wine")/wineserver
  [ -x "$wineserver" ] || wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
  "$wineserver" -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

echo "== Wine prefix for this run"
started=$(date +%s)
bash tools/xvfb.sh "$wine" wineboot --init >/dev/null 2>&1
"$(dirname "$wine")/wineserver" -w 2>/dev/null || true
echo "Wine prefix: $(( $(date +%s) - started )) s"

echo "== Tests under Wine"
export KETREL_WINE_PREFIX="$WINEPREFIX" KETREL_LINUX_BUILD_DIR="$root/$linux_build"
cp -a "$KETREL_WINE_PREFIX" "$work/prefix"
export WINEPREFIX="$work/prefix"
export MESA_SHADER_CACHE_DISABLE=true
bash tools/xvfb.sh ctest --test-dir "$windows_build" -j "$jobs" --output-on-failure

echo "== Package"
cmake --build "$windows_build" --target package >/dev/null
zip="$windows_build/ketrel2-windows-x64.zip"
listing=$(python3 -c 'import sys, zipfile; print("\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))' "$zip")
for entry in ketrel2-demo.exe ketrel2-view.exe ketrel2-info.exe ketrel2-convert.exe README.md \
             meshes/test.txt textures/crate.tga; do
  if ! grep -qx "ketrel2-windows-x64/$entry" <<<"$listing"; then
    echo "$zip lacks $entry; it holds:" >&2
    echo "$listing" >&2
    exit 1
  fi
done
echo "$zip: $(stat -c %s "$zip") bytes, $(wc -l <<<"$listing") entries"
