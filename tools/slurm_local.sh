#!/bin/sh
# A one-node Slurm cluster on this host, for trying and testing the ensemble
# workflow's Slurm profile (workflow/profiles/slurm).
#
#   tools/slurm_local.sh start [directory]   start munged, slurmctld and slurmd
#   tools/slurm_local.sh stop  [directory]   stop exactly the daemons started there
#
# start makes the directory (default: a new one under $TMPDIR or /tmp) with
# the configuration, the munge key, the state, the logs and the process ids,
# starts the three daemons, waits until the node takes jobs and prints one
# line, SLURM_CONF=<directory>/slurm.conf; the Slurm commands (sbatch, squeue,
# scontrol) use the cluster when that variable is exported:
#
#   eval "export $(tools/slurm_local.sh start)"
#   ... sbatch, snakemake --profile workflow/profiles/slurm ...
#   tools/slurm_local.sh stop
#
# stop takes the directory from its argument or from the directory of
# $SLURM_CONF, signals only the process ids recorded there (each checked to
# still be the daemon that was started), waits for them to end and removes
# the directory. A start that fails stops what it started and keeps the
# directory with the logs its message names. The daemons run as root (slurmd starts every job as its
# user), with ports chosen free on 127.0.0.1, so a system cluster on the same
# host is left alone.
#
# Needs root and the Debian packages slurm-wlm and munge. Exit status: 0 on
# success, 1 on an error (with one line on standard error), 3 when the
# cluster cannot be run here (not root, or a program missing).
set -eu
case "${1:-}" in -h | --help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;; esac

die() { echo "slurm_local.sh: $*" >&2; exit 1; }
unavailable() { echo "slurm_local.sh: $*" >&2; exit 3; }

usage() { die "usage: slurm_local.sh start|stop [directory]"; }

# Pid files hold the process ids of the daemons, started in the foreground
# and sent to the background by this script, so the ids are exact.
daemons="slurmd slurmctld munged"

# A TCP port on 127.0.0.1 that is free at the moment.
free_port() {
    /usr/bin/python3 -c 'import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])'
}

# Is the process with this id still the named program? (A pid may be reused
# once the process has ended.)
is_daemon() {
    pid=$1 name=$2
    [ -r "/proc/$pid/cmdline" ] || return 1
    cmd=$(tr '\0' '\n' < "/proc/$pid/cmdline" | head -n 1)
    [ "$(basename "$cmd")" = "$name" ]
}

# Is the process with this id a child of this shell that has not ended? A
# daemon started in the background is one from the fork on: before its exec
# it is still a copy of this shell (so not yet the named program, however
# long a loaded host takes to run it), after it the daemon.
is_running_child() {
    [ -r "/proc/$1/status" ] || return 1
    awk -v shell=$$ '/^PPid:/ { ppid = $2 } /^State:/ { state = $2 }
        END { exit !(ppid == shell && state != "Z" && state != "X") }' "/proc/$1/status"
}

# Stops the daemons recorded in the directory; with "own", those this shell
# started also before their exec.
stop_daemons() {
    dir=$1 own=${2:-}
    for name in $daemons; do
        pidfile="$dir/$name.pid"
        [ -f "$pidfile" ] || continue
        pid=$(cat "$pidfile")
        if alive "$pid" "$name" "$own"; then
            kill -TERM "$pid" 2>/dev/null || true
            tries=0
            while alive "$pid" "$name" "$own" && [ $tries -lt 100 ]; do
                sleep 0.1
                tries=$((tries + 1))
            done
            if alive "$pid" "$name" "$own"; then
                kill -KILL "$pid" 2>/dev/null || true
            fi
        fi
        rm -f "$pidfile"
    done
}

# The named daemon, or (with "own") a daemon this shell started.
alive() {
    is_daemon "$1" "$2" || { [ -n "$3" ] && is_running_child "$1"; }
}

start() {
    [ "$(id -u)" = 0 ] || unavailable "the local cluster needs root (slurmd starts jobs as their user)"
    for prog in munged mungekey slurmctld slurmd sbatch squeue scontrol sinfo; do
        command -v "$prog" >/dev/null 2>&1 ||
            [ -x "/usr/sbin/$prog" ] ||
            unavailable "$prog not found (Debian packages slurm-wlm and munge)"
    done
    PATH=/usr/sbin:/sbin:$PATH

    if [ $# -ge 1 ]; then
        dir=$1
        [ ! -e "$dir" ] || die "$dir: already exists"
        mkdir -m 700 -p "$dir"
    else
        dir=$(mktemp -d "${TMPDIR:-/tmp}/slurm_local.XXXXXX")
    fi
    dir=$(cd "$dir" && pwd)
    # munged wants every directory above its socket searchable by all.
    chmod 711 "$dir"
    mkdir -p "$dir/state" "$dir/spool/localnode" "$dir/log"

    # On any failure from here on: stop what was started and keep the
    # directory, whose logs the message names.
    trap 'stop_daemons "$dir" own' EXIT

    host=$(hostname -s)
    cpus=$(nproc)
    # Memory for jobs: what the host has, less a reserve of 10 %.
    mem_mb=$(awk '/^MemTotal:/ { printf "%d", $2 / 1024 * 0.9 }' /proc/meminfo)
    ctld_port=$(free_port)
    slurmd_port=$(free_port)
    while [ "$slurmd_port" = "$ctld_port" ]; do slurmd_port=$(free_port); done

    mungekey --create --keyfile="$dir/munge.key" >/dev/null 2>&1 ||
        die "mungekey could not create $dir/munge.key"
    cat > "$dir/slurm.conf" <<EOF
# One-node cluster made by tools/slurm_local.sh.
ClusterName=local
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$dir/munge.socket
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool/%n
SlurmctldPidFile=$dir/slurmctld.daemon.pid
SlurmdPidFile=$dir/slurmd.daemon.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core_Memory
SchedulerType=sched/backfill
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
MpiDefault=none
MailProg=/bin/true
ReturnToService=2
SlurmctldTimeout=30
SlurmdTimeout=30
MinJobAge=600
KillWait=5
NodeName=localnode NodeHostname=$host NodeAddr=127.0.0.1 CPUs=$cpus RealMemory=$mem_mb State=UNKNOWN
PartitionName=local Nodes=localnode Default=YES MaxTime=INFINITE State=UP
EOF
    export SLURM_CONF="$dir/slurm.conf"

    munged --foreground --socket="$dir/munge.socket" --key-file="$dir/munge.key" \
        --pid-file="$dir/munged.daemon.pid" --log-file="$dir/log/munged.log" \
        --seed-file="$dir/munged.seed" </dev/null >>"$dir/log/munged.out" 2>&1 &
    echo $! > "$dir/munged.pid"
    tries=0
    until [ -S "$dir/munge.socket" ]; do
        is_running_child "$(cat "$dir/munged.pid")" || die "munged did not start (see $dir/log/munged.log)"
        [ $tries -lt 300 ] || die "munged did not open its socket within 30 s (see $dir/log/munged.log)"
        sleep 0.1
        tries=$((tries + 1))
    done

    slurmctld -D -f "$SLURM_CONF" </dev/null >>"$dir/log/slurmctld.out" 2>&1 &
    echo $! > "$dir/slurmctld.pid"
    slurmd -D -f "$SLURM_CONF" -N localnode </dev/null >>"$dir/log/slurmd.out" 2>&1 &
    echo $! > "$dir/slurmd.pid"

    # Ready when the node is idle (it has registered and takes jobs).
    tries=0
    until [ "$(sinfo -h -n localnode -o %T 2>/dev/null)" = idle ]; do
        for name in slurmctld slurmd; do
            is_running_child "$(cat "$dir/$name.pid")" ||
                die "$name did not start (see $dir/log/$name.log and $dir/log/$name.out)"
        done
        [ $tries -lt 1200 ] || die "the node did not come up within 120 s (see $dir/log/)"
        sleep 0.1
        tries=$((tries + 1))
    done
    trap - EXIT
    echo "SLURM_CONF=$SLURM_CONF"
}

stop() {
    if [ $# -ge 1 ]; then
        dir=$1
    elif [ -n "${SLURM_CONF:-}" ]; then
        dir=$(dirname "$SLURM_CONF")
    else
        die "stop: name the cluster's directory or set SLURM_CONF"
    fi
    [ -f "$dir/slurm.conf" ] && [ -f "$dir/munge.key" ] ||
        die "$dir: not a directory made by slurm_local.sh start"
    stop_daemons "$dir"
    rm -rf "$dir"
}

[ $# -ge 1 ] || usage
command=$1
shift
[ $# -le 1 ] || usage
case $command in
    start) start "$@" ;;
    stop) stop "$@" ;;
    *) usage ;;
esac
