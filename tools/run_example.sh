#!/bin/sh
# Builds everything and runs the elastic-model benchmark (moves per second of
# the Metropolis sweep on a 1000-step chain).
set -eu
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"
build/bin/elastic_bench
