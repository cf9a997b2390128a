#!/usr/bin/env bash
# Checks the include lines against the layering, builds everything and runs
# every test, headless, in stages:
#   plain   RelWithDebInfo (gcc): ctest (the unit tests, the tests against a
#           real OpenGL context, the end-to-end tests of the real binaries
#           under an Xvfb of their own), then each test program run whole
#           and shuffled
#   windows the Windows x64 cross build and its tests under Wine (tools/test-windows.sh)
#   asan    the same tests built with AddressSanitizer and
#           UndefinedBehaviorSanitizer, then each test program whole
#   tsan    the unit tests (among them those of the threaded glTF export)
#           and the glTF end-to-end tests built with ThreadSanitizer
#   fuzz    each fuzz target for a bounded time (findings are kept)
#   clang   libraries, programs and test programs in a clang Release build;
#           each test program run whole and shuffled
#   bench   a GCC Release build of everything, test programs included
#           (not run), then the benchmarks once
# Warnings are errors in every build. `bash tools/test.sh` runs every stage;
# `bash tools/test.sh plain tsan` only those named. A new stage is a
# function stage_NAME below and its NAME in `stages`.
#
# Only the tests labelled `window` (the real programs' window tests) get a
# second run when they fail, and only in the plain stage; each that passes
# on it is printed as "FLAKY: NAME" and counted in the closing line
# ("tests: N passed, 0 failed, K flaky": N counts every ctest test of every
# stage, the K flaky ones among them). Any other failure ends the run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

stages=(plain windows asan tsan fuzz clang bench)

jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
export MESA_SHADER_CACHE_DISABLE=true
export SDL_VIDEODRIVER=x11
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent
export LSAN_OPTIONS="suppressions=$root/tools/lsan.supp:print_suppressions=0"
# The sanitizers' tracking of dynamic TLS blocks (__tls_get_addr) records a
# garbage range for the main thread once llvmpipe has drawn a small
# multisampled picture (ketrel2-view --size 64x48, EGL), and the leak check
# at exit then dies reading it ("Tracer caught signal 11", "DTLS 12 at
# 0x873-..."): a fault of GCC 12's sanitizer runtime, not a leak. Dynamic
# TLS blocks are then scanned as the heap blocks they are.
export ASAN_OPTIONS="intercept_tls_get_addr=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

total=0     # ctest tests run, over all stages
flaky=()    # window tests that passed only on their second run

configure_and_build() {
  local build=$1
  shift
  cmake -S . -B "$build" -G Ninja -DKETREL_WERROR=ON "$@" >/dev/null
  cmake --build "$build" -j "$jobs"
}

# Runs the ctest tests of a build (with the given ctest arguments) under an
# Xvfb of their own. With reruns=window, failed tests that are all labelled
# `window` run once more, each on its own; otherwise any failure fails.
run_ctest() {
  local name=$1 build=$2 reruns=$3
  shift 3
  local log="$logs/$name.log"
  local failed_list="$build/Testing/Temporary/LastTestsFailed.log"
  echo "== Tests: $name"
  # ctest leaves the list of an earlier failed run in place when all pass.
  rm -f "$failed_list"
  if bash tools/xvfb.sh ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@" 2>&1 | tee "$log"; then
    count_tests "$log"
    return 0
  fi
  if [ "$reruns" != window ]; then
    echo "== $name: tests failed (no second runs in this stage)"
    return 1
  fi
  if [ ! -s "$failed_list" ]; then
    echo "== $name: ctest failed, and names no failed test"
    return 1
  fi
  local window_tests
  window_tests=$(ctest --test-dir "$build" -N -L '^window$' | sed -n 's/^ *Test *#[0-9]*: //p')
  local entry number test others=0
  while IFS= read -r entry; do
    test=${entry#*:}
    if ! grep -qxF "$test" <<<"$window_tests"; then
      echo "== $name: $test failed; it is not a window test, so it gets no second run"
      others=1
    fi
  done <"$failed_list"
  [ "$others" -eq 0 ] || return 1
  local failed_entries
  failed_entries=$(cat "$failed_list")
  while IFS= read -r entry; do
    number=${entry%%:*}
    test=${entry#*:}
    echo "== $name: once more, on its own: $test"
    if ! bash tools/xvfb.sh ctest --test-dir "$build" --output-on-failure -I "$number,$number" 2>&1 |
        tee -a "$log.again"; then
      echo "== $name: $test failed twice"
      return 1
    fi
    flaky+=("$test")
  done <<<"$failed_entries"
  count_tests "$log"
}

count_tests() {
  local n
  n=$(grep -oE 'tests failed out of [0-9]+' "$1" | grep -oE '[0-9]+$' | tail -n 1 || true)
  total=$((total + ${n:-0}))
}

# Runs each test program of a build once as a whole, in a shuffled order
# (gtest prints the seed; --gtest_random_seed=N repeats the order): the
# programs that need no display with no display at all, the real-context
# program under an Xvfb of its own. ctest runs one test per process, which
# hides tests that depend on the state an earlier test left.
run_whole_programs() {
  local name=$1 build=$2 program found=0
  echo "== Each test program whole and shuffled: $name"
  for program in "$build"/tests/ketrel2_*_tests; do
    [ -x "$program" ] || continue
    found=$((found + 1))
    local log="$logs/$name-$(basename "$program").log"
    if [ "$(basename "$program")" = ketrel2_gl_tests ]; then
      bash tools/xvfb.sh "$program" --gtest_shuffle >"$log" 2>&1 || { tail -n 80 "$log"; return 1; }
    else
      env -u DISPLAY -u WAYLAND_DISPLAY "$program" --gtest_shuffle >"$log" 2>&1 || { tail -n 80 "$log"; return 1; }
    fi
    echo "$(basename "$program"): $(grep -m1 -oE 'seed of [0-9]+' "$log"), $(grep -oE '^\[  PASSED  \] [0-9]+ tests?' "$log" | grep -oE '[0-9]+ tests?')"
  done
  [ "$found" -gt 0 ] || { echo "no test programs in $build/tests"; return 1; }
}

stage_plain() {
  echo "== Build (RelWithDebInfo)"
  configure_and_build build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo
  run_ctest plain build/test window
  run_whole_programs plain build/test
}

stage_windows() { echo "== Windows build, tests under Wine"; KETREL_JOBS=$jobs bash tools/test-windows.sh build/test; }

stage_asan() {
  echo "== Build with AddressSanitizer and UndefinedBehaviorSanitizer"
  configure_and_build build/asan -DCMAKE_BUILD_TYPE=Debug -DKETREL_SANITIZE=ON -DKETREL_BENCH=OFF
  run_ctest asan build/asan none
  run_whole_programs asan build/asan
}

stage_tsan() {
  echo "== Build with ThreadSanitizer"
  configure_and_build build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKETREL_SANITIZE_THREAD=ON -DKETREL_BENCH=OFF
  run_ctest tsan-unit build/tsan none -L '^unit$'
  run_ctest tsan-gltf build/tsan none -R '^e2e\.tools_gltf'
}

stage_fuzz() {
  ls fuzz/*.cpp >/dev/null 2>&1 || return 0
  echo "== Fuzzing (libFuzzer, ${KETREL_FUZZ_SECONDS:-60} s per target)"
  configure_and_build build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKETREL_FUZZ=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
  # Kept in build/fuzz/findings, listed (and failing the run) while it holds
  # anything.
  bash tools/fuzz.sh build/fuzz "${KETREL_FUZZ_SECONDS:-60}" build/fuzz/findings
}

stage_clang() {
  echo "== Libraries, programs and test programs with clang (Release)"
  configure_and_build build/clang-release -DCMAKE_BUILD_TYPE=Release -DKETREL_BENCH=OFF \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
  run_whole_programs clang build/clang-release
}

stage_bench() {
  ls bench/*.cpp >/dev/null 2>&1 || return 0
  echo "== Benchmarks (Release)"
  # The test programs are built here too though not run: GCC warns at -O3
  # where it does not at the other stages' levels, and a Release build of
  # everything with warnings as errors has to work.
  configure_and_build build/release -DCMAKE_BUILD_TYPE=Release -DKETREL_TESTS=ON -DKETREL_BENCH=ON
  bash tools/bench.sh build/release
}

wanted=("$@")
[ ${#wanted[@]} -gt 0 ] || wanted=("${stages[@]}")
for stage in "${wanted[@]}"; do
  if ! declare -F "stage_$stage" >/dev/null; then
    echo "no stage '$stage' (stages: ${stages[*]})" >&2
    exit 2
  fi
done

bash tools/deps.sh test

echo "== Include lines against the layering"
python3 tools/check-includes.py

timings=()
for stage in "${wanted[@]}"; do
  started=$SECONDS
  "stage_$stage"
  timings+=("$stage $((SECONDS - started)) s")
done

echo "== All tests passed (stages: ${wanted[*]})"
echo "time per stage: $(IFS=,; echo "${timings[*]}" | sed 's/,/, /g')"
for test in ${flaky[@]+"${flaky[@]}"}; do
  echo "FLAKY: $test"
done
echo "tests: $total passed, 0 failed, ${#flaky[@]} flaky"
