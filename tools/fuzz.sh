#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a bounded time, all at once, each
# on a copy of its seed corpus (fuzz/corpus/<name>/) after its committed crash
# reproducers (fuzz/crashes/<name>/) have run clean. Every input that crashes
# a target, trips a sanitizer, leaks, runs past the time limit or past the
# memory limit is kept in FINDINGS/<name>/ (default BUILD_DIR/findings): the
# folder is not emptied, neither at the end nor by the next run, and while it
# holds anything the script lists it and fails. Once a finding is mended,
# copy it into fuzz/crashes/<name>/ as a reproducer and delete it from
# FINDINGS. Usage: tools/fuzz.sh BUILD_DIR SECONDS [FINDINGS]
set -euo pipefail
build=$1
seconds=$2
findings=${3:-$build/findings}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$findings"
findings=$(cd "$findings" && pwd)

status=0
pids=()
names=()
for target in "$build"/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  name=${name#fuzz_}
  mkdir -p "$work/$name/corpus" "$findings/$name"
  [ -d "$root/fuzz/corpus/$name" ] && cp -r "$root/fuzz/corpus/$name/." "$work/$name/corpus/"
  # Every committed reproducer must run clean first.
  for repro in "$root/fuzz/crashes/$name"/*; do
    [ -f "$repro" ] || continue
    if ! "$target" -timeout=10 -rss_limit_mb=2048 "$repro" >"$work/$name.repro.log" 2>&1; then
      echo "fuzz $name: the committed reproducer $repro fails again:"
      tail -n 40 "$work/$name.repro.log"
      status=1
    fi
  done
  "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/$name/" "$work/$name/corpus" >"$work/$name.log" 2>&1 &
  pids+=($!)
  names+=("$name")
done

for i in "${!pids[@]}"; do
  name=${names[$i]}
  if wait "${pids[$i]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/$name.log" | grep -o '[0-9]*$' || echo "?")
    echo "fuzz $name: clean, $runs inputs in $seconds s"
  else
    echo "fuzz $name: FAILED"
    tail -n 60 "$work/$name.log"
    status=1
  fi
done

# What the runs found, this one or an earlier one. libFuzzer names each file
# by its kind: crash-, leak-, timeout-, oom- (and slow-unit- for an input that
# was only slow, which is listed but fails nothing).
kept=0
while IFS= read -r -d '' file; do
  size=$(stat -c %s "$file")
  echo "fuzz finding: $file ($size bytes)"
  od -A d -t x1z -N 64 "$file" | sed 's/^/    /'
  case $(basename "$file") in
    slow-unit-*) ;;
    *) kept=$((kept + 1)) ;;
  esac
done < <(find "$findings" -type f -print0 | sort -z)
if [ "$kept" -gt 0 ]; then
  echo "fuzz: $kept finding(s) kept in $findings (mend each, then move it to fuzz/crashes/<target>/)"
  status=1
fi
exit $status
