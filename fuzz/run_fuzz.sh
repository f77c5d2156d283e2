#!/usr/bin/env bash
# run_fuzz.sh FUZZER SECONDS JOBS OUT [DICT SEEDS...]: runs the fuzz target for SECONDS seconds
# on JOBS workers, seeded with SEEDS (folders; default tests/decks and fuzz/corpus) and the
# dictionary DICT ("-" for none; default fuzz/deck.dict); exits non-zero when anything was found.
set -uo pipefail
fuzzer=$1 seconds=$2 jobs=$3 out=$4
here=$(cd "$(dirname "$0")" && pwd)
dict=${5:-$here/deck.dict}
seeds=("${@:6}")
[ ${#seeds[@]} -gt 0 ] || seeds=("$here/../tests/decks" "$here/corpus")
dict_option=()
[ "$dict" = - ] || dict_option=(-dict="$dict")
mkdir -p "$out/corpus"
"$fuzzer" "$out/corpus" "${seeds[@]}" \
  "${dict_option[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len=8192 -fork="$jobs" -artifact_prefix="$out/" -print_final_stats=1 \
  -error_exitcode=77 -timeout_exitcode=78 >"$out/fuzz.log" 2>&1
status=$?
grep -E 'FINDING|ERROR|SUMMARY|artifact' "$out/fuzz.log" | tail -20
grep -E '^#[0-9]+: ' "$out/fuzz.log" | tail -1  # inputs run, coverage, corpus, findings, time
echo "fuzz: exit status $status, log in $out/fuzz.log"
exit $status
