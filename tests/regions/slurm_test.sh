#!/usr/bin/env bash
# The Slurm path on a real one-node cluster started for the test: the example, split in 4
# windows, runs as an array job (2 at a time) and the merge as a job that waits for it
# (afterok); the merged exports must equal those of the same jobs run one after another here.
# Then one task of a second array is cancelled, and jobs.failed reruns just that window.
# Skips (exit 77) where the cluster cannot run: not root, or Slurm or munge not installed.
# Usage: slurm_test.sh HAZBOX-SPLIT HAZBOX-MERGE HAZBOX SOURCE-DIR
set -u
split=$1 merge=$2 hazbox=$3 root=$4
. "$root/tools/slurm/local-cluster.sh"
if ! why=$(local_cluster_usable); then
  echo "skipped: $why"
  exit 77
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/hazbox-slurm-test.XXXXXX")
chmod 755 "$work" # munged checks that every folder above its socket is open to all
trap 'local_cluster_stop; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM

fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/cluster/*.log "$work"/cluster/*.out "$work"/slurm/*.out; do
    [ -f "$f" ] && { echo "== $f"; tail -n 5 "$f"; } >&2
  done
  exit 1
}

for where in here slurm; do
  "$split" "$root/examples/region.deck" --sites 40 --hazbox "$hazbox" "$work/$where" > /dev/null ||
    fail "hazbox-split"
done
sh "$work/here/jobs" && "$merge" "$work/here" > /dev/null || fail "the jobs run here"

local_cluster_start "$work/cluster" || fail "the one-node cluster did not come up"
windows=$(wc -l < "$work/slurm/jobs")
array=$(sbatch --parsable --array="1-$windows%2" --output="$work/slurm/w%3a/slurm.out" \
  "$root/tools/slurm/hazbox-array.sh" "$work/slurm/jobs") || fail "sbatch of the array"
printf -v then '%q %q' "$merge" "$work/slurm"
merged=$(sbatch --parsable --dependency="afterok:$array" --output="$work/slurm/merge.out" \
  --wrap="$then") || fail "sbatch of the merge"
local_cluster_drain 90 || fail "jobs still queued or running after 90 s"
state=$(local_cluster_job_state "$merged")
[ "$state" = COMPLETED ] || fail "the merge job ended $state"
for f in curves.csv map.csv map.geojson sources.csv; do
  cmp "$work/here/merged/$f" "$work/slurm/merged/$f" || fail "merged/$f differs"
done

# Recovery: one array task cancelled (held first, so that it cannot have run), the merge
# refusing with that window's job line in jobs.failed, an array over jobs.failed, and then the
# merge equal to that of the run that never failed.
"$split" "$root/examples/region.deck" --sites 40 --hazbox "$hazbox" "$work/cut" > /dev/null ||
  fail "hazbox-split"
array=$(sbatch --parsable --hold --array="1-$windows%2" --output="$work/cut/w%3a/slurm.out" \
  "$root/tools/slurm/hazbox-array.sh" "$work/cut/jobs") || fail "sbatch of the held array"
scancel "${array}_3" || fail "scancel of task 3"
scontrol release "$array" || fail "scontrol release"
local_cluster_drain 90 || fail "array tasks still queued or running after 90 s"
"$merge" "$work/cut" > /dev/null 2> "$work/cut/merge.err" && fail "the merge of a cut array ended 0"
grep -q "w003: missing: its job has not run" "$work/cut/merge.err" || fail "$(cat "$work/cut/merge.err")"
[ "$(cat "$work/cut/jobs.failed")" = "$(sed -n 3p "$work/cut/jobs")" ] ||
  fail "jobs.failed is not the job line of window 3"
rerun=$(sbatch --parsable --array="1-$(wc -l < "$work/cut/jobs.failed")" \
  --output="$work/cut/rerun-%a.out" "$root/tools/slurm/hazbox-array.sh" "$work/cut/jobs.failed") ||
  fail "sbatch of jobs.failed"
local_cluster_drain 90 || fail "the rerun still queued or running after 90 s"
"$merge" "$work/cut" > /dev/null || fail "the merge after the rerun"
for f in curves.csv map.csv map.geojson sources.csv; do
  cmp "$work/here/merged/$f" "$work/cut/merged/$f" || fail "merged/$f differs after the rerun"
done
echo "ok: $windows windows as a Slurm array, merged by a dependent job; a cancelled task rerun from jobs.failed"
