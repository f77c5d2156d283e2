#!/bin/bash
# A private one-node Slurm cluster on this machine, for tests and demonstrations: munged,
# slurmctld and slurmd run as root in the foreground, all state in one folder, on ports of
# their own, beside any cluster the machine already has. Source this file, then:
#   local_cluster_start DIR   # 0 when the node is idle and takes jobs; exports SLURM_CONF
#                             # (munged wants the folders above DIR open to all)
#   local_cluster_drain SECS  # waits until no job is queued or running
#   local_cluster_stop        # stops the three daemons by their process ids
# local_cluster_usable says why the cluster cannot run here (not root, a program missing).
# With proctrack/linuxproc and task/none, slurmd needs no cgroup or systemd of its own.

local_cluster_pids=()

local_cluster_usable() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "the daemons run as root"
    return 1
  fi
  local p
  for p in munged mungekey slurmctld slurmd sbatch squeue scontrol; do
    if ! command -v "$p" > /dev/null 2>&1; then
      echo "$p is not installed"
      return 1
    fi
  done
  return 0
}

# A TCP port no one listens on (from /proc/net/tcp), in 20000..39999, not in $1.
local_cluster_free_port() {
  local p hex
  for _ in $(seq 1 200); do
    p=$((20000 + RANDOM % 20000))
    hex=$(printf '%04X' "$p")
    if [ "$p" != "${1:-}" ] && ! grep -qi ":$hex " /proc/net/tcp /proc/net/tcp6 2> /dev/null; then
      echo "$p"
      return 0
    fi
  done
  return 1
}

# Waits up to $1 seconds for the command "${@:2}" to succeed.
local_cluster_wait() {
  local limit=$1
  shift
  local end=$((SECONDS + limit))
  until "$@" > /dev/null 2>&1; do
    [ $SECONDS -ge $end ] && return 1
    sleep 0.5
  done
}

local_cluster_node_idle() {
  [ "$(sinfo -h -n "$local_cluster_node" -o %t 2> /dev/null)" = idle ]
}

local_cluster_queue_empty() {
  local q
  q=$(squeue -h 2> /dev/null) && [ -z "$q" ]
}

# Waits up to $1 seconds until no job is queued or running.
local_cluster_drain() {
  local_cluster_wait "$1" local_cluster_queue_empty
}

# JobState of job $1 (COMPLETED, FAILED, CANCELLED, ...), while slurmctld keeps its record.
local_cluster_job_state() {
  scontrol show job "$1" 2> /dev/null | grep -o 'JobState=[A-Z_]*' | head -1 | cut -d= -f2
}

local_cluster_start() {
  local dir=$1
  mkdir -p "$dir/state" "$dir/spool" || return 1
  chmod 755 "$dir" # munged wants its socket folder open to all (the key stays 0600)
  mungekey -c -k "$dir/munge.key" || return 1
  munged -F --socket="$dir/munge.socket" --key-file="$dir/munge.key" \
    --pid-file="$dir/munged.pid" --log-file="$dir/munged.log" --seed-file="$dir/munged.seed" \
    > "$dir/munged.out" 2>&1 &
  local_cluster_pids+=($!)
  local_cluster_wait 10 test -S "$dir/munge.socket" || { echo "munged did not start" >&2; return 1; }

  local ctld_port node_port hw
  ctld_port=$(local_cluster_free_port) || return 1
  node_port=$(local_cluster_free_port "$ctld_port") || return 1
  hw=$(slurmd -C | head -1) # NodeName=... CPUs=... RealMemory=...: this machine as it is
  local_cluster_node=$(hostname -s)
  hw=${hw/NodeName=* CPUs=/CPUs=}
  cat > "$dir/slurm.conf" << CONF
ClusterName=hazboxlocal
SlurmctldHost=$local_cluster_node(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$node_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$dir/munge.socket
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/slurmctld.log
SlurmdLogFile=$dir/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
MpiDefault=none
ReturnToService=2
NodeName=$local_cluster_node NodeAddr=127.0.0.1 $hw State=UNKNOWN
PartitionName=local Nodes=$local_cluster_node Default=YES MaxTime=INFINITE State=UP
CONF
  printf 'CgroupPlugin=cgroup/v1\nIgnoreSystemd=yes\n' > "$dir/cgroup.conf"
  export SLURM_CONF=$dir/slurm.conf
  slurmctld -D -f "$SLURM_CONF" > "$dir/slurmctld.out" 2>&1 &
  local_cluster_pids+=($!)
  slurmd -D -f "$SLURM_CONF" -N "$local_cluster_node" > "$dir/slurmd.out" 2>&1 &
  local_cluster_pids+=($!)
  if ! local_cluster_wait 30 local_cluster_node_idle; then
    echo "the node did not come up; slurmctld.log and slurmd.log in $dir say why" >&2
    return 1
  fi
}

# The process has ended (it may wait to be reaped, as a zombie).
local_cluster_gone() {
  [ ! -e "/proc/$1" ] || grep -q '^[0-9]* (.*) Z' "/proc/$1/stat" 2> /dev/null
}

# Cancels what is still queued, then stops slurmd, slurmctld and munged, in that order.
local_cluster_stop() {
  local pid i
  [ -n "${SLURM_CONF:-}" ] && timeout 10 scancel --user="$(id -un)" > /dev/null 2>&1
  for ((i = ${#local_cluster_pids[@]} - 1; i >= 0; i--)); do
    pid=${local_cluster_pids[i]}
    kill "$pid" 2> /dev/null
    local_cluster_wait 10 local_cluster_gone "$pid" || kill -9 "$pid" 2> /dev/null
    wait "$pid" 2> /dev/null
  done
  local_cluster_pids=()
}
