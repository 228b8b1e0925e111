#!/bin/sh
# Makes sure the Debian packages a command needs are installed.
#
#   tools/prerequisites.sh build    building and running the programs
#   tools/prerequisites.sh test     the same and everything the tests use
#   tools/prerequisites.sh package  the build's and what the Debian package takes
#
# Missing packages are installed when running as root (apt-get update once,
# then a non-interactive install); otherwise the one apt-get line to run is
# printed and the script stops with status 1. Without dpkg (not a Debian
# system) nothing is checked.
set -eu
case "${1:-}" in -h | --help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;; esac

# Building and running the programs and the bundled examples. gromacs is
# there because the CMake configuration of libgromacs-dev names /usr/bin/gmx,
# which only gromacs installs: without it the configuration stops. help2man
# makes the manual pages from the programs' --help; pybind11-dev and
# python3-dev build the Python module.
build_packages="g++ cmake make libgromacs-dev gromacs nlohmann-json3-dev python3-matplotlib
python3-numpy help2man pybind11-dev python3-dev"
# The tests, the benchmarks and the independent tools the tests compare with.
test_packages="googletest libgtest-dev libgmock-dev libbenchmark-dev gemmi rasmol
python3-mdanalysis snakemake slurm-wlm munge python3-pytest python3-pandas"
# The Debian package: cpack finds the libraries it depends on with dpkg-shlibdeps.
package_packages="dpkg-dev file"

case "${1:-}" in
    build) wanted=$build_packages ;;
    test) wanted="$build_packages $test_packages" ;;
    package) wanted="$build_packages $package_packages" ;;
    *) echo "usage: tools/prerequisites.sh build|test|package" >&2; exit 2 ;;
esac

if ! command -v dpkg-query >/dev/null 2>&1; then
    echo "prerequisites: no dpkg-query (not a Debian system): the packages are not checked" >&2
    exit 0
fi

missing=""
for p in $wanted; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [ "$status" = "install ok installed" ] || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" != 0 ]; then
    echo "missing Debian packages; run as root: apt-get install$missing" >&2
    exit 1
fi
echo "prerequisites: installing$missing"
apt-get update -q
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends$missing
