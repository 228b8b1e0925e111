#!/bin/sh
# Builds the programs alone (no tests, no benchmarks) in a build directory,
# after making sure the Debian packages for building them are installed:
#   tools/build_programs.sh [build directory (default build)] [target...]
# A new build directory is configured as a Release build without the tests
# and benchmarks; an existing one keeps its settings, so a second run only
# rebuilds what changed.
set -eu
case "${1:-}" in -h | --help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
cd "$(dirname "$0")/.."
tools/prerequisites.sh build
build=${1:-build}
[ $# -gt 0 ] && shift
if [ -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" >/dev/null
else
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DMC_BUILD_TESTS=OFF -DMC_BUILD_BENCH=OFF \
        >/dev/null
fi
if [ $# -gt 0 ]; then
    cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target "$@"
else
    cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)"
fi
