#!/bin/sh
# Builds the project and its tests with warnings as errors in build-tests/
# and runs the fast tests, then builds them again under AddressSanitizer and
# UndefinedBehaviorSanitizer in build-sanitize/ and runs them there. Missing
# Debian packages are installed first (as root) or named. Each build
# directory keeps its own flags, so a second run only rebuilds what changed.
# Slow validation runs: ctest --test-dir build-tests -L slow
set -eu
case "${1:-}" in -h | --help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
cd "$(dirname "$0")/.."
tools/prerequisites.sh test
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build-tests -DCMAKE_BUILD_TYPE=Release -DMC_WARNINGS_AS_ERRORS=ON
cmake --build build-tests -j "$jobs"
ctest --test-dir build-tests -L fast --output-on-failure -j "$jobs"

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Sanitize -DMC_WARNINGS_AS_ERRORS=ON \
    -DMC_BUILD_BENCH=OFF
cmake --build build-sanitize -j "$jobs"
ctest --test-dir build-sanitize -L fast --output-on-failure -j "$jobs"
