#!/usr/bin/env bash
# Runs every benchmark of a Release build once and prints its figures.
# Each runs under an X server of its own (tools/xvfb.sh), since some time
# work in a real OpenGL context.
# Usage: tools/bench.sh BUILD_DIR
set -euo pipefail
build=$1
tools=$(cd "$(dirname "$0")" && pwd)
for bench in "$build"/bench/bench_*; do
  [ -x "$bench" ] || continue
  echo "-- $(basename "$bench")"
  bash "$tools/xvfb.sh" "$bench" --benchmark_min_time=0.05
done
