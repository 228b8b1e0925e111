#!/bin/sh
# Runs the bundled 12-nucleosome example with the programs of a bin
# directory: a fresh run directory run/fibre12 from examples/fibre12,
# fibreprep, fibresim for 50 000 iterations, fibreanalyze and the figures
# (tools/plot_run.py). The model data comes from the installed data (in a
# build tree, build*/share/chromatin-mc, a link to data/).
#   tools/example_run.sh <bin directory>
set -eu
case "${1:-}" in -h | --help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
cd "$(dirname "$0")/.."
top=$(pwd)
bin=$(cd "$1" && pwd)
run=run/fibre12
rm -rf "$run"
mkdir -p "$run"
cp examples/fibre12/positions.dat examples/fibre12/linker.dat "$run/"
cd "$run"
"$bin/fibreprep" positions.dat linker.dat output
"$bin/fibresim" positions.dat linker.dat 50 fibre12 output
"$bin/fibreanalyze" output
/usr/bin/python3 "$top/tools/plot_run.py" output >/dev/null
