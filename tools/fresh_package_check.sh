#!/bin/sh
# Installs the Debian package on a fresh Debian 12 and runs a system of one's
# own there as a new user would: makes a Debian 12 minbase root with
# mmdebstrap (nothing of this project in it), installs the package with apt
# (which brings its dependencies from the Debian package registry), and runs,
# as root in an empty directory outside any clone,
#   fibreprep --nrl 177 --nucleosomes 12 out
#   fibresim positions.dat linker.dat 20 nrl177 out && fibreanalyze out
# then the plot script, a helixrebuild session, the manual pages and the
# Python module (import chromatin_mc in /usr/bin/python3, a run set up,
# simulated and analysed from Python). Each
# must exit 0 with no file copied by hand. Not part of CI: it needs root,
# mmdebstrap and the package registry, and takes a few minutes (mostly
# downloads).
#
#   tools/fresh_package_check.sh [package.deb]
#
# Without an argument the package is built first (tools/build_package.sh).
# KEEP_ROOT=1 keeps the root afterwards.
set -eu
case "${1:-}" in -h | --help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
here=$(cd "$(dirname "$0")/.." && pwd)
[ "$(id -u)" = 0 ] || { echo "fresh_package_check: needs root (mmdebstrap, chroot)" >&2; exit 1; }
command -v mmdebstrap >/dev/null 2>&1 ||
    { echo "fresh_package_check: needs mmdebstrap: apt-get install mmdebstrap" >&2; exit 1; }
deb=${1:-$("$here/tools/build_package.sh" | tail -n 1)}
[ -f "$deb" ] || { echo "fresh_package_check: no package $deb" >&2; exit 1; }

root=$(mktemp -d /var/tmp/chromatin-mc-package.XXXXXX)
mounted=""
cleanup() {
    for m in $mounted; do umount -l "$m" 2>/dev/null || true; done
    if [ "${KEEP_ROOT:-0}" = 1 ]; then
        echo "fresh_package_check: the root stays in $root"
    else
        rm -rf --one-file-system "$root"
    fi
}
trap cleanup EXIT INT TERM

echo "== a Debian 12 minbase root in $root"
mmdebstrap --quiet --variant=minbase bookworm "$root"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc" && mounted="$root/proc $mounted"
if [ ! -c "$root/dev/null" ]; then
    mount --bind /dev "$root/dev" && mounted="$root/dev $mounted"
fi
cp "$deb" "$root/tmp/"

in_root() {
    chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin /bin/sh -c "$1"
}
step() {
    echo "== $1"
    if ! in_root "$2" >"$root/tmp/step.log" 2>&1; then
        tail -n 30 "$root/tmp/step.log"
        echo "== FAILED: $1"
        exit 1
    fi
    tail -n "${3:-3}" "$root/tmp/step.log" | sed 's/^/   /'
}

step "apt installs the package and its dependencies" \
    "apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q /tmp/$(basename "$deb")" 1
step "a regular array of 12 nucleosomes set up from an empty directory" \
    "mkdir -p /root/mine && cd /root/mine && ls -A | wc -l && fibreprep --nrl 177 --nucleosomes 12 out"
step "simulated and analysed" \
    "cd /root/mine && fibresim positions.dat linker.dat 20 nrl177 out >/dev/null && fibreanalyze out" 4
step "the figures" \
    "cd /root/mine && /usr/bin/python3 /usr/share/chromatin-mc/tools/plot_run.py out && ls out/analysis/*.png" 3
step "a double helix rebuilt with the installed structure data" \
    "mkdir -p /root/helix && cd /root/helix && printf '1\n1\n2\n2\nGATC\n3\ngatc_seq.dat\ngatc.pdb\n1\nN\n' | helixrebuild >/dev/null && helixanalyze gatc.pdb gatc" 1
step "a manual page and --help for every program" \
    "for p in fibreprep fibresim fibresim_early fibreanalyze chainsim helixrebuild helixanalyze; do ls /usr/share/man/man1/\$p.1.gz >/dev/null && \$p --help >/dev/null || exit 1; done; echo all seven" 1
step "the Python module: imported by /usr/bin/python3, a fibre run and analysed" \
    "mkdir -p /root/python && cd /root/python && /usr/bin/python3 -c 'import chromatin_mc as cmc
print(cmc.__file__, cmc.data_directory())
run = cmc.simulate(cmc.regular_array(177, 6), 2000, \"nrl177\", seed=1, start=\"thermal\")
print(run, cmc.analyze(run.directory).summary[\"mean\"][:2])' && fibreanalyze nrl177/output >/dev/null" 4
echo "== the package installs with apt on a fresh Debian 12 and runs from any directory"
