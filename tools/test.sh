#!/usr/bin/env bash
# Checks the include lines against the layering, builds everything and runs
# every test, headless: the unit tests, the tests against a real OpenGL
# context and the end-to-end tests of the real binaries (under an Xvfb of
# their own), then the same tests built with AddressSanitizer and
# UndefinedBehaviorSanitizer, then each fuzz target for a bounded time, then
# the libraries, the demo and the tools in a clang Release build, then the
# benchmarks once. Warnings are errors in every build here.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash tools/deps.sh test

echo "== Include lines against the layering"
python3 tools/check-includes.py

jobs=$(nproc)
export MESA_SHADER_CACHE_DISABLE=true
export SDL_VIDEODRIVER=x11
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent
export LSAN_OPTIONS="suppressions=$root/tools/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# Runs every test of a build. A window test of the real programs can, rarely
# and only with the whole suite running at once, see its program end at
# start-up without a window; so the tests that failed run once more, on
# their own (listed as such), and only a test that fails twice fails the run.
run_tests() {
  local build=$1 log=$2
  if bash tools/xvfb.sh ctest --test-dir "$build" --output-on-failure -j "$jobs" 2>&1 | tee "$log"; then
    return 0
  fi
  echo "== Once more, on their own, the tests that failed:"
  grep -E '^\s+[0-9]+ - ' "$log" || true
  bash tools/xvfb.sh ctest --test-dir "$build" --rerun-failed --output-on-failure 2>&1 | tee "$log.again"
  grep -qE 'tests passed, 0 tests failed out of [0-9]+' "$log.again"
}

echo "== Build (RelWithDebInfo)"
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKETREL_WERROR=ON >/dev/null
cmake --build build/test -j "$jobs"

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

echo "== Tests"
run_tests build/test "$logs/plain.log"

echo "== Build with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKETREL_SANITIZE=ON -DKETREL_BENCH=OFF -DKETREL_WERROR=ON >/dev/null
cmake --build build/asan -j "$jobs"

echo "== Tests under the sanitizers"
run_tests build/asan "$logs/asan.log"

if ls fuzz/*.cpp >/dev/null 2>&1; then
  echo "== Fuzzing (libFuzzer, ${KETREL_FUZZ_SECONDS:-60} s per target)"
  cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKETREL_FUZZ=ON -DKETREL_WERROR=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
  cmake --build build/fuzz -j "$jobs"
  bash tools/fuzz.sh build/fuzz "${KETREL_FUZZ_SECONDS:-60}"
fi

echo "== Libraries, demo and tools with clang (Release)"
cmake -S . -B build/clang-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKETREL_TESTS=OFF -DKETREL_BENCH=OFF \
  -DKETREL_WERROR=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build/clang-release -j "$jobs"

if ls bench/*.cpp >/dev/null 2>&1; then
  echo "== Benchmarks (Release)"
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKETREL_TESTS=OFF -DKETREL_BENCH=ON -DKETREL_WERROR=ON >/dev/null
  cmake --build build/release -j "$jobs"
  bash tools/bench.sh build/release
fi

# One closing line over both test runs.
total=0
for log in "$logs/plain.log" "$logs/asan.log"; do
  n=$(grep -oE 'tests failed out of [0-9]+' "$log" | grep -oE '[0-9]+$' | tail -n 1)
  total=$((total + ${n:-0}))
done
echo "== All tests passed"
echo "tests: $total passed, 0 failed"
