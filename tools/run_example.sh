#!/bin/sh
# Builds the programs in build/ (installing the Debian packages that needs
# when missing), prepares a fresh run directory run/fibre12 from the bundled
# 12-nucleosome example, runs fibresim on it for 50 000 iterations, analyses
# the run (fibreanalyze) and draws its figures (tools/plot_run.py).
set -eu
case "${1:-}" in -h | --help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
cd "$(dirname "$0")/.."
top=$(pwd)
tools/build_programs.sh build

run=run/fibre12
tools/example_run.sh build/bin

cat <<EOT

The run is in $run/output:
  output_pos/pos_000000.gro         base pairs (C) and nucleosome centres (N), final state
  output_pos/pos_000000_*.gro       the same every 1000 accepted moves
  output_pos/traj_000000.xtc        the snapshots as one trajectory (VMD, MDAnalysis, gmx)
  output_cart/cart_*.xyz            base-pair origins;  output_nucl/nucl_*.xyz  centres
  output_velmora/energies_000000.dat  energies of the snapshots (eV)
  output_velmora/pars_*.dat         run settings, final energy and acceptance rates
  output_velmora/independence_000000.dat  total energy, sedimentation coefficient, Rg per snapshot
  analysis/observables.tsv          every observable per snapshot
  analysis/summary.tsv              means and errors after the equilibration cut
  run.json, checkpoint/             what made the run (binary, seed, inputs), and how to go on:
                                    cd $run && $top/build/bin/fibresim --continue output 50
Figures: $run/output/analysis/traces.png, contacts.png and fibre.png
Open a structure in VMD (vmd $run/output/output_pos/pos_000000.gro), the
trajectory with it (vmd $run/output/output_pos/pos_000000.gro
$run/output/output_pos/traj_000000.xtc), or PyMOL (pymol
$run/output/output_cart/cart_000000.xyz).
EOT
