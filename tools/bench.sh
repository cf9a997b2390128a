#!/usr/bin/env bash
# Runs every benchmark of a Release build once and prints its figures.
# Usage: tools/bench.sh BUILD_DIR
set -euo pipefail
build=$1
for bench in "$build"/bench/bench_*; do
  [ -x "$bench" ] || continue
  echo "-- $(basename "$bench")"
  "$bench" --benchmark_min_time=0.05
done
