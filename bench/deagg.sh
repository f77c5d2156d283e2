#!/usr/bin/env bash
# What --deagg costs: the limit deck (bench/bench_decks.cpp) with --export, without --deagg and
# with it for 1 and for 10 reported sites, RUNS times each on THREADS threads; prints the
# median wall time of each. BASELINE names another hazbox (an older build) whose run without
# --deagg is timed beside them: a run without the option costs what it did.
# Usage: bench/deagg.sh [BUILD] [OUT] [RUNS] [THREADS]   (defaults: build, out/bench-deagg, 5, 4)
set -euo pipefail
build=$(realpath "${1:-build}")
out=$(realpath -m "${2:-out/bench-deagg}")
runs=${3:-5}
threads=${4:-4}
mkdir -p "$out"
cmake --build "$build" -j 4 --target bench_decks hazbox > /dev/null
"$build/bench_decks" "$out" > /dev/null
deck=$out/limit.deck
# Ten of the reported sites, spread over the run: every tenth row of a first run's map.
"$build/hazbox" -j "$threads" --export "$out/sites" "$deck" "$out/r" "$out/a2" "$out/a3" 2> /dev/null
mapfile -t sites < <(tail -n +3 "$out/sites/map.csv" | cut -d, -f1 | awk 'NR % 10 == 1' | head -10)
one=${sites[0]}
ten=$(IFS=,; echo "${sites[*]}")

median() { sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
time_runs() {  # program, extra options
  local exe=$1
  shift
  for ((i = 1; i <= runs; i++)); do
    rm -f "$out/a3"
    local t0 t1
    t0=$(date +%s%N)
    "$exe" -j "$threads" --export "$out/x" "$@" "$deck" "$out/r" "$out/a2" "$out/a3" 2> /dev/null
    t1=$(date +%s%N)
    echo $(((t1 - t0) / 1000000))
  done | median
}
[ -n "${BASELINE:-}" ] && echo "baseline, no --deagg: $(time_runs "$(realpath "$BASELINE")") ms"
echo "no --deagg: $(time_runs "$build/hazbox") ms"
echo "--deagg $one: $(time_runs "$build/hazbox" --deagg "$one") ms"
echo "--deagg $ten: $(time_runs "$build/hazbox" --deagg "$ten") ms"
