#!/usr/bin/python3
"""Compaction against the salt: one thermal run at each concentration of a
monovalent salt (the Debye length from the salt, four runs at a time), its
sedimentation coefficient and nucleosome distances after the equilibration
cut, and a figure.
    salt_scan.py [run directory]"""
import sys
from concurrent.futures import ProcessPoolExecutor

import matplotlib
matplotlib.use("Agg")
import matplotlib.pyplot as plt

import chromatin_mc as cmc

if len(sys.argv) > 1 and sys.argv[1].startswith("-"):
    # -h or --help (or an option, which the script takes none of): the usage, no run.
    asked = sys.argv[1] in ("-h", "--help")
    print(__doc__, file=sys.stdout if asked else sys.stderr)
    sys.exit(0 if asked else 2)

ROOT = sys.argv[1] if len(sys.argv) > 1 else "runs/salt_scan"
SALTS = (0.01, 0.02, 0.05, 0.1, 0.2)  # mol/L
THOUSANDS = 20  # thousands of iterations per run: a study takes hundreds
FIBRE = cmc.regular_array(177, nucleosomes=8, linker_seed=3)


def run(salt):
    done = cmc.simulate(FIBRE, 1000 * THOUSANDS, f"{ROOT}/salt{salt}", seed=1, start="thermal",
                        salt=salt, log=f"{ROOT}/salt{salt}.log")
    summary = cmc.analyze(done.directory, pandas=False).summary
    row = list(summary["observable"]).index
    return [(summary["mean"][row(o)], summary["se"][row(o)]) for o in ("sed_coeff", "d_nn1",
                                                                       "d_nn2")]


if __name__ == "__main__":
    with ProcessPoolExecutor(4) as pool:
        results = list(pool.map(run, SALTS))
    fig, (left, right) = plt.subplots(1, 2, figsize=(9, 3.5), constrained_layout=True)
    left.errorbar(SALTS, [r[0][0] for r in results], [r[0][1] for r in results], marker="o")
    left.set_ylabel("sedimentation coefficient (S)")
    for k, name in ((1, "i, i+1"), (2, "i, i+2")):
        right.errorbar(SALTS, [r[k][0] / 10 for r in results], [r[k][1] / 10 for r in results],
                       marker="o", label=f"nucleosomes {name}")
    right.set_ylabel("mean distance (nm)")
    right.legend()
    for ax in (left, right):
        ax.set_xscale("log")
        ax.set_xlabel("salt (mol/L)")
    fig.suptitle(f"NRL 177, 8 nucleosomes, {THOUSANDS} 000 iterations per salt")
    fig.savefig(f"{ROOT}/salt_scan.png", dpi=120)
    print(f"wrote {ROOT}/salt_scan.png")
