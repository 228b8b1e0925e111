#!/bin/sh
# Builds the Debian package of the programs, their model data, the plot
# script, the workflow, the manual pages and the docs:
#   tools/build_package.sh [build directory (default build-package)]
# installs what that needs first (tools/prerequisites.sh package), builds the
# programs alone (Release) and runs cpack -G DEB there; prints the path of the
# .deb, which installs with: apt-get install ./<that path>
set -eu
case "${1:-}" in -h | --help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
cd "$(dirname "$0")/.."
tools/prerequisites.sh package
build=${1:-build-package}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DMC_BUILD_TESTS=OFF -DMC_BUILD_BENCH=OFF \
    >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
(cd "$build" && cpack -G DEB >/dev/null)
ls "$(pwd)/$build"/chromatin-mc_*.deb
