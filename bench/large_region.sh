#!/usr/bin/env bash
# The large-region figures of docs/performance.md: a grid of 99,856 inner sites (316 x 316,
# 0.05 degree steps) around the example's sources, split into a multiple of the cores' count
# of windows (hazbox-split --slots, one thread a job), run with GNU parallel on one core and on
# every core, then as a Slurm array on a private one-node cluster (root only; skipped otherwise,
# or with LARGE_SLURM=0), merged and drawn with tools/hazplot.py. Prints the sites computed
# (the windows' borders counted) against the sites reported, the wall time end to end (split,
# jobs, merge) and the sites reported per second and core.
# Usage: bench/large_region.sh [BUILD] [OUT]   (defaults: build, out/large)
set -euo pipefail
build=$(realpath "${1:-build}")
out=$(realpath -m "${2:-out/large}")
root=$(realpath "$(dirname "$0")/..")
cores=$(nproc)
rm -rf "$out"
mkdir -p "$out"
chmod 755 "$out" # munged checks that every folder above its socket is open to all

# The example over a larger grid: title, sigmax 15 km, the new equator from 22 E to 2 E (west
# of the grid), the corners and step, the window of 316 x 316; APN1 smoothed with sigs 7.5 km,
# a border of 5 steps (27.8 km), beyond which the kernel's weights are below 5e-5. Most of the
# grid lies beyond the sources' reach and costs little.
sed -e '1s/.*/Large region: 99,856 grid sites around the example sources, 0.05 degree steps/' \
  -e '2s/.*/0  15.0/' -e '5s/.*/22.0  42.0   2.0  42.0/' \
  -e '6s/.*/5.0  49.0   23.0  33.0   0.05/' -e '7s/.*/1 316  1 316/' \
  -e 's/^\(98     100.0-1       0.0APN1\) 15.00/\1  7.50/' \
  "$root/examples/region.deck" > "$out/large.deck"

now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }

# Sites reported (grid and line sites) and computed (each window's run, with its border).
sites() {
  /usr/bin/python3 -c 'import json, sys
m = json.load(open(sys.argv[1]))
w = m["window"]
print((w["rows"][1] - w["rows"][0] + 1) * (w["cols"][1] - w["cols"][0] + 1) + m["line_sites"],
      sum(x["run_sites"] for x in m["windows"]))' "$1"
}

# Each width of parallel on a split of its own, timed from the split to the merge.
for j in 1 "$cores"; do
  dir=$out/parallel-$j
  t0=$(now)
  "$build/hazbox-split" "$out/large.deck" --slots "$j" "$dir" > /dev/null
  t1=$(now)
  parallel -j "$j" --joblog "$dir/joblog" < "$dir/jobs"
  t2=$(now)
  "$build/hazbox-merge" "$dir" > /dev/null
  t3=$(now)
  read -r reported computed < <(sites "$dir/manifest.json")
  echo "parallel -j $j: $(wc -l < "$dir/jobs") windows, $computed sites computed / $reported" \
    "reported = $(awk -v c="$computed" -v r="$reported" 'BEGIN { printf "%.2f", c / r }');" \
    "$(seconds "$t0" "$t3") s end to end (split $(seconds "$t0" "$t1") s, jobs" \
    "$(seconds "$t1" "$t2") s, merge $(seconds "$t2" "$t3") s);" \
    "$(awk -v r="$reported" -v a="$t0" -v b="$t3" -v j="$j" 'BEGIN { printf "%.0f", r / ((b - a) * j) }')" \
    "sites a second and core end to end," \
    "$(awk -v r="$reported" -v a="$t1" -v b="$t2" -v j="$j" 'BEGIN { printf "%.0f", r / ((b - a) * j) }')" \
    "in the jobs"
done
for f in curves.csv map.csv map.geojson sources.csv; do
  cmp "$out/parallel-1/merged/$f" "$out/parallel-$cores/merged/$f"
done
windows=$(wc -l < "$out/parallel-$cores/jobs")

. "$root/tools/slurm/local-cluster.sh"
if [ "${LARGE_SLURM:-1}" = 0 ]; then
  echo "no Slurm run: LARGE_SLURM=0"
elif why=$(local_cluster_usable); then
  trap local_cluster_stop EXIT
  "$build/hazbox-split" "$out/large.deck" --slots "$cores" "$out/slurm" > /dev/null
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
    cmp "$out/parallel-$cores/merged/$f" "$out/slurm/merged/$f"
  done
  echo "the Slurm merge equals the parallel one"
else
  echo "no Slurm run: $why"
fi

/usr/bin/python3 "$root/tools/hazplot.py" map "$out/parallel-$cores/merged/map.csv" --years 50 \
  -o "$out/map.png"
echo "map: $out/map.png"
