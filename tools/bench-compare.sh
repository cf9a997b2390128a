#!/usr/bin/env bash
# Compares the benchmarks of two builds side by side: each benchmark program
# of build A and of build B is run in turn (A B, then B A, ...) for ROUNDS
# rounds on one processor, and the median time of every benchmark is printed
# for both builds with the ratio B/A. Alternating the runs keeps the ratio
# fair when the machine's speed drifts during the measurement.
# Usage: tools/bench-compare.sh BUILD_A BUILD_B [ROUNDS] [PROGRAM...]
#   PROGRAM: names under bench/ (default: the loader benchmarks).
#   CPU=n picks the processor (default 7).
set -euo pipefail
a=$1
b=$2
rounds=${3:-5}
shift $(($# < 3 ? $# : 3))
programs=("$@")
[ ${#programs[@]} -gt 0 ] || programs=(bench_load_3ds bench_load_bin bench_load_bvh bench_text_model_load)
cpu=${CPU:-7}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

for ((round = 0; round < rounds; ++round)); do
  for program in "${programs[@]}"; do
    if ((round % 2 == 0)); then order=(a b); else order=(b a); fi
    for side in "${order[@]}"; do
      if [ "$side" = a ]; then build=$a; else build=$b; fi
      taskset -c "$cpu" "$build/bench/$program" --benchmark_format=json \
        >"$out/$program.$side.$round.json" 2>/dev/null
    done
  done
done

python3 - "$out" "$rounds" "${programs[@]}" <<'EOF'
import json, statistics, sys
out, rounds, programs = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
print(f"{'benchmark':<42} {'A median':>12} {'B median':>12} {'B/A':>7}")
for program in programs:
    times = {}
    for side in "ab":
        for r in range(rounds):
            with open(f"{out}/{program}.{side}.{r}.json") as f:
                for run in json.load(f)["benchmarks"]:
                    if run.get("run_type", "iteration") != "iteration":
                        continue
                    times.setdefault(run["name"], {"a": [], "b": []})[side].append(
                        (run["real_time"], run["time_unit"]))
    for name, sides in times.items():
        ma = statistics.median(t for t, _ in sides["a"])
        mb = statistics.median(t for t, _ in sides["b"])
        unit = sides["a"][0][1]
        print(f"{name:<42} {ma:>9.2f} {unit:<2} {mb:>9.2f} {unit:<2} {mb / ma:>7.3f}")
EOF
