#!/usr/bin/env bash
# Runs the benchmark decks: wall time of whole runs, and with valgrind instructions per
# site and quadrilateral (area) or per site and fault (faults).
set -euo pipefail
build=${1:-build}
out=${2:-out/bench}
mkdir -p "$out"
"$build/bench_decks" "$out"
run() {  # deck name
  (cd "$out" && printf '%s\n' "$1.deck" "$1.report" "$1.aux02" "$1.aux03" | "$OLDPWD/$build/hazbox" > /dev/null 2> "$1.err")
}
for deck in area fault; do
  start=$(date +%s.%N)
  for i in 1 2 3; do run $deck || true; done
  end=$(date +%s.%N)
  echo "$deck: wall $(echo "($end - $start) / 3" | bc -l | cut -c1-6) s per run, stop code $(tr -d '\n' < "$out/$deck.err")"
done
if command -v valgrind > /dev/null 2>&1; then
  for deck in area fault; do
    (cd "$out" && printf '%s\n' "$deck.deck" "$deck.report" "$deck.aux02" "$deck.aux03" |
      valgrind --tool=callgrind --callgrind-out-file=$deck.callgrind "$OLDPWD/$build/hazbox" \
        > /dev/null 2> "$deck.valgrind") || true
    total=$(grep -E '^summary:' "$out/$deck.callgrind" | awk '{print $2}')
    units=$([ $deck = area ] && echo 34349 || echo 18226)  # 701 sites x 49 quadrilaterals / 26 faults
    echo "$deck: $total instructions, $(echo "$total / $units" | bc) per site and $([ $deck = area ] && echo quadrilateral || echo fault)"
  done
fi
