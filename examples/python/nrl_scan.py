#!/usr/bin/python3
"""Compaction against the nucleosome repeat length: one thermal run per NRL
(four at a time), its sedimentation coefficient and radius of gyration after
the equilibration cut, and a figure.   nrl_scan.py [run directory]"""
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

ROOT = sys.argv[1] if len(sys.argv) > 1 else "runs/nrl_scan"
NRLS = range(167, 208, 10)
THOUSANDS = 20  # thousands of iterations per run: a study takes hundreds


def run(nrl):
    fibre = cmc.regular_array(nrl, nucleosomes=8, linker_seed=nrl)
    done = cmc.simulate(fibre, 1000 * THOUSANDS, f"{ROOT}/nrl{nrl}", seed=nrl, start="thermal",
                        log=f"{ROOT}/nrl{nrl}.log")
    summary = cmc.analyze(done.directory, pandas=False).summary
    row = list(summary["observable"]).index
    return [(summary["mean"][row(o)], summary["se"][row(o)]) for o in ("sed_coeff", "rg_nucl")]


if __name__ == "__main__":
    with ProcessPoolExecutor(4) as pool:
        results = list(pool.map(run, NRLS))
    fig, axes = plt.subplots(1, 2, figsize=(9, 3.5), constrained_layout=True)
    for k, (ax, label) in enumerate(zip(axes, ("sedimentation coefficient (S)",
                                                "nucleosome radius of gyration (\u00c5)"))):
        ax.errorbar(NRLS, [r[k][0] for r in results], [r[k][1] for r in results], marker="o")
        ax.set_xlabel("nucleosome repeat length (bp)")
        ax.set_ylabel(label)
    fig.suptitle(f"8 nucleosomes, {THOUSANDS} 000 iterations per repeat length")
    fig.savefig(f"{ROOT}/nrl_scan.png", dpi=120)
    print(f"wrote {ROOT}/nrl_scan.png")
