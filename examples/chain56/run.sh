#!/bin/sh
# Builds the programs, prepares a fresh run directory run/chain56 from this
# example (a 56-base chain started at the equilibrium of the elastic model)
# and runs chainsim in it. BUILD_DIR selects the build directory (default
# build); MC_SEED, when set, fixes the seed.
#
# conf.dat holds the equilibrium step parameters of my_seq_56mer.dat; it was
# written by
#   build/bin/chain_equilibrium examples/chain56/my_seq_56mer.dat \
#       data/output_reordered.tab data/stif_qfm0_dimer.dat examples/chain56/conf.dat
set -eu
case "${1:-}" in -h | --help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
cd "$(dirname "$0")/../.."
top=$(pwd)
build=${BUILD_DIR:-build}
tools/build_programs.sh "$build" chainsim

# A fresh run directory: model tables, the example's inputs, the output tree.
run=run/chain56
rm -rf "$run"
mkdir -p "$run/output_tables_helpar" "$run/output_dnaflex" "$run/output_velmora"
cp -L data/output_reordered.tab data/stif_qfm0_dimer.dat "$run/"
cp examples/chain56/my_seq_56mer.dat examples/chain56/conf.dat "$run/"

cd "$run"
VELMORA="$top/data/structure" "$top/$build/bin/chainsim"

cat <<EOT

The run is in $run:
  output_dnaflex/output_coordinates_000000.dat  final step parameters of the chain
  output_tables_helpar/table_all_*.dat          one row per variation for each parameter
  output_velmora/structure_000000.pdb           all-atom model of the final chain
Open the model in a viewer, e.g. rasmol $run/output_velmora/structure_000000.pdb
EOT
