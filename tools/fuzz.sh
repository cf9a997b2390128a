#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a bounded time, all at once, each
# on a copy of its seed corpus (fuzz/corpus/<name>/) plus its committed crash
# reproducers (fuzz/crashes/<name>/). Any crash, sanitizer report, leak or
# hang fails. Usage: tools/fuzz.sh BUILD_DIR SECONDS
set -euo pipefail
build=$1
seconds=$2
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

pids=()
names=()
for target in "$build"/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  name=${name#fuzz_}
  mkdir -p "$work/$name/corpus" "$work/$name/artifacts"
  [ -d "$root/fuzz/corpus/$name" ] && cp -r "$root/fuzz/corpus/$name/." "$work/$name/corpus/"
  if [ -d "$root/fuzz/crashes/$name" ]; then
    # Every committed reproducer must run clean first.
    for repro in "$root/fuzz/crashes/$name"/*; do
      [ -f "$repro" ] && "$target" "$repro" >/dev/null 2>&1 || { [ -f "$repro" ] && { echo "reproducer $repro fails"; "$target" "$repro"; exit 1; }; }
    done
  fi
  "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/$name/artifacts/" "$work/$name/corpus" >"$work/$name.log" 2>&1 &
  pids+=($!)
  names+=("$name")
done

status=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/${names[$i]}.log" | grep -o '[0-9]*$' || echo "?")
    echo "fuzz ${names[$i]}: clean, $runs inputs in $seconds s"
  else
    echo "fuzz ${names[$i]}: FAILED"
    tail -n 60 "$work/${names[$i]}.log"
    ls "$work/${names[$i]}/artifacts" || true
    status=1
  fi
done
exit $status
