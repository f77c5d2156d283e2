#!/usr/bin/env bash
# make bench: writes the benchmark decks (bench/bench_decks.cpp) to out/bench and runs each
# five times on one thread and on every core, printing the medians (bench/bench_run.cpp).
# BENCH_RUNS and BENCH_THREADS override the run count and the thread counts; BENCH_BASELINE
# names another hazbox to run side by side with this one on one thread (an older build).
set -euo pipefail
build=${1:-build}
out=${2:-out/bench}
runs=${BENCH_RUNS:-5}
threads=${BENCH_THREADS:-"1 $(nproc)"}
mkdir -p "$out"
"$build/bench_decks" "$out"
exe=$(realpath "$build/hazbox")
for deck in limit every smooth quarter; do
  sites=701
  [ $deck = quarter ] && sites=176
  for n in $threads; do
    programs=$exe
    if [ "$n" = 1 ] && [ -n "${BENCH_BASELINE:-}" ]; then
      programs="$(realpath "$BENCH_BASELINE"),$exe"
    fi
    "$build/bench_run" "$programs" "$out" $deck $sites "$n" "$runs"
  done
done
