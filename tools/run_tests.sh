#!/bin/sh
# Builds the project with warnings as errors and runs the fast tests, then
# runs them again under AddressSanitizer and UndefinedBehaviorSanitizer.
# Slow validation runs: ctest --test-dir build -L slow
set -eu
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DMC_WARNINGS_AS_ERRORS=ON
cmake --build build -j "$jobs"
ctest --test-dir build -L fast --output-on-failure -j "$jobs"

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Sanitize -DMC_WARNINGS_AS_ERRORS=ON \
    -DMC_BUILD_BENCH=OFF
cmake --build build-sanitize -j "$jobs"
ctest --test-dir build-sanitize -L fast --output-on-failure -j "$jobs"
