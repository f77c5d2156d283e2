#!/bin/bash
# One window of a split on a Slurm cluster: runs line $SLURM_ARRAY_TASK_ID of a jobs file
# written by hazbox-split. Submit it as an array over the file's lines (at most K at a time),
# each task's Slurm output in its window's folder (%3a: the task number in three digits, as the
# folders w001, w002 ... are numbered; %4a from 1,000 windows on), then the merge as a job that
# starts when every window has ended well:
#   jobid=$(sbatch --parsable --array=1-M%K --output=OUTDIR/w%3a/slurm.out \
#     tools/slurm/hazbox-array.sh OUTDIR/jobs)
#   sbatch --dependency=afterok:$jobid --output=OUTDIR/merge.out --wrap="hazbox-merge OUTDIR"
# An array over OUTDIR/jobs.failed runs its line N in task N, not window N: give it
# --output=OUTDIR/jobs.failed-%a.out.
#SBATCH --job-name=hazbox-window
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
set -euo pipefail
jobs=${1:?usage: sbatch --array=1-M hazbox-array.sh OUTDIR/jobs}
task=${SLURM_ARRAY_TASK_ID:?not an array task: submit with sbatch --array=1-M}
line=$(sed -n "${task}p" "$jobs")
if [ -z "$line" ]; then
  echo "hazbox-array: $jobs has no line $task" >&2
  exit 2
fi
# The line is a command that hazbox-split wrote, its file names quoted for the shell.
exec /bin/sh -c "$line"
