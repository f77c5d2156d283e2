#!/usr/bin/env bash
# The README's large-region figures: a grid of 10,000 inner sites (100 x 100, 0.05 degree
# steps) around the example's sources, split into windows that each fit one run, run with GNU
# parallel on one core and on every core, then as a Slurm array on a private one-node cluster
# (root only; skipped otherwise), merged and drawn with tools/hazplot.py.
# Usage: bench/large_region.sh [BUILD] [OUT]   (defaults: build, out/large)
set -euo pipefail
build=$(realpath "${1:-build}")
out=$(realpath -m "${2:-out/large}")
root=$(realpath "$(dirname "$0")/..")
cores=$(nproc)
rm -rf "$out"
mkdir -p "$out"
chmod 755 "$out" # munged checks that every folder above its socket is open to all

# The example with a finer grid: title, the new equator's origin moved west of the grid, the
# corners and step, the window of 100 x 100; APN1 smoothed with sigs 7.5 km and sigmax 15 km,
# a border of 5 steps (27.8 km), beyond which the kernel's weights are below 5e-5.
sed -e '1s/.*/Large region: 10,000 grid sites around the example sources, 0.05 degree steps/' \
  -e '2s/.*/0  15.0/' -e '5s/.*/18.0  41.0   11.0  41.0/' \
  -e '6s/.*/11.3  43.5   18.3  38.5   0.05/' -e '7s/.*/1 100  1 100/' \
  -e 's/^\(98     100.0-1       0.0APN1\) 15.00/\1  7.50/' \
  "$root/examples/region.deck" > "$out/large.deck"

now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }

"$build/hazbox-split" "$out/large.deck" "$out/parallel"
windows=$(wc -l < "$out/parallel/jobs")
for j in 1 "$cores"; do
  t0=$(now)
  parallel -j "$j" --joblog "$out/parallel/joblog-$j" < "$out/parallel/jobs"
  t1=$(now)
  echo "GNU parallel -j $j: $windows windows in $(seconds "$t0" "$t1") s"
done
"$build/hazbox-merge" "$out/parallel"

. "$root/tools/slurm/local-cluster.sh"
if why=$(local_cluster_usable); then
  trap local_cluster_stop EXIT
  "$build/hazbox-split" "$out/large.deck" "$out/slurm" > /dev/null
  local_cluster_start "$out/cluster"
  t0=$(now)
  array=$(sbatch --parsable --array="1-$windows%$cores" --output="$out/slurm/w%3a/slurm.out" \
    "$root/tools/slurm/hazbox-array.sh" "$out/slurm/jobs")
  printf -v then '%q %q' "$build/hazbox-merge" "$out/slurm"
  merged=$(sbatch --parsable --dependency="afterok:$array" --output="$out/slurm/merge.out" \
    --wrap="$then")
  local_cluster_drain 600
  t1=$(now)
  echo "Slurm array 1-$windows%$cores and the merge: $(local_cluster_job_state "$merged")" \
    "in $(seconds "$t0" "$t1") s"
  for f in curves.csv map.csv map.geojson sources.csv; do
    cmp "$out/parallel/merged/$f" "$out/slurm/merged/$f"
  done
  echo "the Slurm merge equals the parallel one"
else
  echo "no Slurm run: $why"
fi

/usr/bin/python3 "$root/tools/hazplot.py" map "$out/parallel/merged/map.csv" --years 50 \
  -o "$out/map.png"
echo "map: $out/map.png"
