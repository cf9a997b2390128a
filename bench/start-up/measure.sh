#!/usr/bin/env bash
# Start-up of ketrel2-info against a minimal C program that loads the same
# 13 KB 3DS file with Debian's lib3ds (lib3ds_load.c): both are started in
# turn RUNS times by startup_timer, which prints the median wall time of
# each and the median of the pairwise ratios (ketrel2-info / lib3ds). The
# goal is a ratio of at most 1.5. Use a Release build.
# Usage: bench/start-up/measure.sh BUILD_DIR [RUNS]   (CPU=n pins both to one processor)
set -euo pipefail
build=$1
runs=${2:-200}
helpers=$build/bench/start-up
for program in "$build/ketrel2-info" "$helpers/make_startup_3ds" "$helpers/lib3ds_load" "$helpers/startup_timer"; do
  [ -x "$program" ] || { echo "missing $program (build the benchmarks; lib3ds_load needs lib3ds-dev)" >&2; exit 1; }
done
file=$(mktemp --suffix=.3ds)
trap 'rm -f "$file"' EXIT
"$helpers/make_startup_3ds" "$file"
echo "3DS file: $(stat -c %s "$file") bytes; A = ketrel2-info, B = the lib3ds program; $runs runs each"
pin=()
[ -n "${CPU:-}" ] && pin=(taskset -c "$CPU")
"${pin[@]}" "$helpers/startup_timer" "$runs" "$build/ketrel2-info" "$file" -- "$helpers/lib3ds_load" "$file"
