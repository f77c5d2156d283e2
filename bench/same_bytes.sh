#!/usr/bin/env bash
# Runs two builds of hazbox on every deck given, at every thread count of THREADS, and
# compares all they write: report, aux files 02 and 03, standard output and error, exit status.
# A is run at each count, B at the first (B is the yardstick). Prints each deck that differs
# and a count; exit status 1 when any differs.
# Usage: bench/same_bytes.sh A B "1 2 7 15" DECK...
set -euo pipefail
a=$(realpath "$1")
b=$(realpath "$2")
read -r -a threads <<< "$3"
shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One run of program $1 on $2 threads over deck $3 into folder $4.
run() {
  mkdir -p "$4"
  local status=0
  (cd "$4" && HAZBOX_THREADS=$2 "$1" "$3" report aux02 aux03 < /dev/null > stdout 2> stderr) ||
    status=$?
  echo "$status" > "$4/exit"
}

differ=0
for deck in "$@"; do
  deck=$(realpath "$deck")
  run "$b" "${threads[0]}" "$deck" "$work/b"
  for t in "${threads[@]}"; do
    run "$a" "$t" "$deck" "$work/a"
    for f in report aux02 aux03 stdout stderr exit; do
      if ! cmp -s "$work/a/$f" "$work/b/$f"; then
        echo "differs: $deck, $f, $t threads"
        differ=$((differ + 1))
      fi
    done
    rm -rf "$work/a"
  done
  rm -rf "$work/b"
done
echo "$# decks at ${threads[*]} threads: $differ differences"
[ "$differ" -eq 0 ]
