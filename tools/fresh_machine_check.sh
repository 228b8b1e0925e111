#!/bin/sh
# Tries the README's first two commands as a new user would: makes a fresh
# Debian 12 minbase root with mmdebstrap (no compiler, no cmake, no python;
# only git, to clone), clones the project into it and runs, inside it as
# root, each command of the README's first code block in order; each must
# install what it needs and exit 0. Then it runs both once more: nothing may
# be compiled the second time. Not part of CI: it needs root, mmdebstrap and the Debian
# package registry, and takes a while (mostly package downloads).
#
#   tools/fresh_machine_check.sh [repository [branch]]
#
# The repository defaults to this checkout and the branch to its current
# one; only committed work is cloned (through a bundle of the branch). The
# clone goes to /root/chromatin-mc of the new root; the logs of the commands
# beside it. SHARED_DATA=<dir> binds <dir> (read-only) beside the
# clone as ../shared, where the tests look for the published structures;
# without it those tests skip. KEEP_ROOT=1 keeps the root afterwards.
# The tests' command runs on two cores (taskset), as CI does.
set -eu
case "${1:-}" in -h | --help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
here=$(cd "$(dirname "$0")/.." && pwd)
repo=${1:-$here}
branch=${2:-$(git -C "$repo" rev-parse --abbrev-ref HEAD)}

[ "$(id -u)" = 0 ] || { echo "fresh_machine_check: needs root (mmdebstrap, chroot)" >&2; exit 1; }
command -v mmdebstrap >/dev/null 2>&1 ||
    { echo "fresh_machine_check: needs mmdebstrap: apt-get install mmdebstrap" >&2; exit 1; }

root=$(mktemp -d /var/tmp/chromatin-mc-fresh.XXXXXX)
mounted=""
cleanup() {
    for m in $mounted; do umount -l "$m" 2>/dev/null || true; done
    if [ "${KEEP_ROOT:-0}" = 1 ]; then
        echo "fresh_machine_check: the root stays in $root"
    else
        rm -rf --one-file-system "$root"
    fi
}
trap cleanup EXIT INT TERM

echo "== a Debian 12 minbase root in $root"
mmdebstrap --quiet --variant=minbase --include=git bookworm "$root"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc" && mounted="$root/proc $mounted"
# The host's /sys, as on any machine (the local Slurm cluster of the tests
# reads the cgroups and the processor topology there).
mount --rbind /sys "$root/sys" && mount --make-rslave "$root/sys" && mounted="$root/sys $mounted"
if [ ! -c "$root/dev/null" ]; then
    mount --bind /dev "$root/dev" && mounted="$root/dev $mounted"
fi
# Pseudo-terminals of its own (the tests run a program on one).
mkdir -p "$root/dev/pts"
mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts" &&
    mounted="$root/dev/pts $mounted"
touch "$root/dev/ptmx"
mount --bind "$root/dev/pts/ptmx" "$root/dev/ptmx" && mounted="$root/dev/ptmx $mounted"

echo "== a fresh clone of $repo ($branch)"
git -C "$repo" bundle create --quiet "$root/root/chromatin-mc.bundle" "$branch"
chroot "$root" git clone --quiet --branch "$branch" /root/chromatin-mc.bundle /root/chromatin-mc
if [ -n "${SHARED_DATA:-}" ]; then
    mkdir -p "$root/root/shared"
    mount --bind -o ro "$SHARED_DATA" "$root/root/shared" && mounted="$root/root/shared $mounted"
fi

# The commands of the README's first code block, without their comments.
commands=$(awk '/^```/ { if (open) exit; open = 1; next } open { sub(/[ \t]*#.*/, ""); if ($0 != "") print }' \
    "$root/root/chromatin-mc/README.md")
[ -n "$commands" ] || { echo "fresh_machine_check: no commands in the README's first code block" >&2; exit 1; }

in_root() {
    chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        "$@"
}

# Each command in order, then each once more: the second time nothing is
# installed and nothing is compiled.
status=0
for pass in first second; do
    echo "$commands" | while IFS= read -r command; do
        case "$command" in *run_tests*) cores="taskset -c 0,1" ;; *) cores="" ;; esac
        echo "== $pass run: $command"
        start=$(date +%s)
        log="$root/root/$pass-$(echo "$command" | tr -c 'a-z0-9\n' '_').log"
        if in_root $cores /bin/sh -c "cd /root/chromatin-mc && $command" >"$log" 2>&1; then
            compiled=$(grep -c "Building CXX object" "$log" || true)
            echo "== exit 0 after $(( $(date +%s) - start )) s, $compiled files compiled: $command"
            if [ "$pass" = second ] && [ "$compiled" != 0 ]; then
                echo "== FAILED: the second run compiled again: $command"
                exit 1
            fi
        else
            code=$?
            tail -n 40 "$log"
            echo "== FAILED (exit $code) after $(( $(date +%s) - start )) s: $command"
            exit 1
        fi
        grep -iE "tests passed|Skipped|warning|note:" "$log" | sed 's/^/   /' || true
    done || { status=1; break; }
done

if [ "$status" = 0 ]; then
    echo "== both commands exit 0 on a fresh Debian 12 minbase root; the second runs are incremental"
    (cd "$root/root/chromatin-mc" && git status --short | sed 's/^/git status: /')
fi
exit "$status"
