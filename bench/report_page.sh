#!/usr/bin/env bash
# How long report.html of a 10,000-site merged region takes to open and draw: a 100 x 100 grid
# of 0.05 degree steps over the example's sources, split into windows, run with GNU parallel,
# merged; then the merged page opened RUNS times in headless chromium at a grid site. Prints the
# page's size, the time Node takes to parse its data and decode (gunzip) every array, and for
# each opening chromium's wall time until the page is drawn (body data-ready: the map's canvas
# and the site's curve), beside its wall time for an empty page: the difference is what the
# page costs. (Headless chromium runs the page on a virtual clock, so the page cannot time
# itself.)
# Usage: bench/report_page.sh [BUILD] [OUT] [RUNS]   (defaults: build, out/report-page, 5)
set -euo pipefail
build=$(realpath "${1:-build}")
out=$(realpath -m "${2:-out/report-page}")
runs=${3:-5}
root=$(realpath "$(dirname "$0")/..")
jobs=$(($(nproc) < 4 ? $(nproc) : 4))
rm -rf "$out"
mkdir -p "$out"

# The example over a larger grid (5 E to 23 E, 49 N to 33 N), of which the window of rows
# 121-220 and columns 161-260 covers the sources; APN1 smoothed with sigs 7.5 km.
sed -e '1s/.*/Report page: 10,000 grid sites around the example sources, 0.05 degree steps/' \
  -e '2s/.*/0  15.0/' -e '5s/.*/22.0  42.0   2.0  42.0/' \
  -e '6s/.*/5.0  49.0   23.0  33.0   0.05/' -e '7s/.*/121 220  161 260/' \
  -e 's/^\(98     100.0-1       0.0APN1\) 15.00/\1  7.50/' \
  "$root/examples/region.deck" > "$out/region.deck"
"$build/hazbox-split" "$out/region.deck" --hazbox "$build/hazbox" "$out/split" > /dev/null
parallel -j "$jobs" < "$out/split/jobs"
"$build/hazbox-merge" "$out/split" > /dev/null
page=$out/split/merged/report.html
echo "sites: $(($(wc -l < "$out/split/merged/map.csv") - 2)), report.html: $(stat -c %s "$page") bytes"
node "$root/bench/report_page_decode.js" "$page"

sandbox=$([ "$(id -u)" -eq 0 ] && echo --no-sandbox || true)
open_page() {
  chromium $sandbox --headless --disable-gpu --user-data-dir="$out/profile" \
    --virtual-time-budget=60000 --dump-dom "$1" 2> /dev/null
}
echo '<!DOCTYPE html><title>empty</title><body data-ready="1">' > "$out/empty.html"
now() { date +%s%N; }
for ((i = 1; i <= runs; i++)); do
  t0=$(now)
  open_page "file://$out/empty.html" > /dev/null
  t1=$(now)
  dom=$(open_page "file://$page#site=5050&map=gm_50yr_sigma")
  t2=$(now)
  grep -q '<body data-ready="1">' <<< "$dom" || { echo "run $i: the page did not start" >&2; exit 1; }
  canvas=$(grep -c '<canvas' <<< "$dom" || true)
  echo "run $i: drawn (canvas: $canvas) after $(((t2 - t1) / 1000000)) ms," \
    "an empty page $(((t1 - t0) / 1000000)) ms"
done
