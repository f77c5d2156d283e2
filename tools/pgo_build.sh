#!/usr/bin/env bash
# make pgo: hazbox built with the profile of its own runs. The build is instrumented, runs the
# training decks on one thread, and is built again with those counts. So that every run counts
# the same (and the same sources give the same program), the training runs have one thread,
# no address randomisation and the same environment, arguments and memory layout wherever the
# build lies: the profile also records where pointers point. The training decks are the
# quarter and every-source decks of bench/bench_decks.cpp: area and fault sources at the
# program's limits and a report after every source, the paths that take the time.
# Usage: tools/pgo_build.sh [BUILD_DIR] [JOBS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-pgo}
jobs=${2:-4}
profile=$(realpath -m "$build/pgo")
train=$(realpath -m "$build/pgo-train")
rm -rf "$profile" "$train"
cmake -S . -B "$build" -DBUILD_TESTING=OFF -DHAZBOX_PGO=generate -DHAZBOX_PGO_DIR="$profile"
cmake --build "$build" -j "$jobs" --target hazbox bench_decks
mkdir -p "$train"
"$build/bench_decks" "$train" > /dev/null
for deck in quarter every; do
  if ! (cd "$train" && env -i HAZBOX_THREADS=1 setarch "$(uname -m)" -R ../hazbox $deck.deck \
    $deck.report $deck.aux02 $deck.aux03 < /dev/null > /dev/null 2>&1); then
    echo "pgo_build.sh: the training run of $deck.deck failed" >&2
    exit 1
  fi
done
rm -rf "$train"
cmake -S . -B "$build" -DHAZBOX_PGO=use
cmake --build "$build" -j "$jobs" --target hazbox
echo "profile-guided hazbox: $build/hazbox"
