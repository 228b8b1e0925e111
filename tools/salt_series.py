#!/usr/bin/python3
"""A salt series of a regular array at two elastic divisors: every run set up
by fibreprep --nrl with a thermal start at its own conditions, run by
fibresim, analysed by fibreanalyze; then the sedimentation coefficients and
the radius of gyration of the centres against salt, beside the published
values for such arrays.

    salt_series.py <bin directory> <work directory> <figure.png> <table.tsv>
                   [--thousands N] [--replicas R] [--jobs J] [--nrl N]

Salts 5, 10, 20, 50, 100 and 200 mM, divisors 7 and 1. A run already
complete in the work directory is kept, so the series can be extended or
redrawn. The table has one row per salt and divisor: the mean over the
replicas of their equilibrated means, and its standard error.
"""
import argparse
import concurrent.futures
import math
import os
import subprocess
import sys

SALTS_MM = (5, 10, 20, 50, 100, 200)
DIVISORS = (7, 1)
OBSERVABLES = ("sed_coeff", "sed_coeff_dna", "rg_nucl")


def run_one(bin_dir, directory, nrl, salt_mm, divisor, replica, thousands):
    """One replica: set up, run and analysed in its own directory; one that
    did not get to its analysis (stopped, or failed) is made again from the
    start, its earlier run's files removed."""
    done = os.path.join(directory, "out", "analysis", "summary.tsv")
    if os.path.exists(done):
        return directory
    os.makedirs(directory, exist_ok=True)
    conditions = ["--salt", f"{salt_mm / 1000:g}", "--elastic-divisor", str(divisor)]
    seed = 1000 * replica + 10 * DIVISORS.index(divisor) + SALTS_MM.index(salt_mm) + 1
    with open(os.path.join(directory, "log.txt"), "w") as log:
        for args in (
                [os.path.join(bin_dir, "fibreprep"), "--overwrite", "--nrl", str(nrl),
                 "--nucleosomes", "12", "--linker-seed", "1", "--thermal-start", "--seed",
                 str(seed)] + conditions + ["out"],
                [os.path.join(bin_dir, "fibresim")] + conditions
                + ["positions.dat", "linker.dat", str(thousands), "salt", "out"],
                [os.path.join(bin_dir, "fibreanalyze"), "out"]):
            subprocess.run(args, cwd=directory, stdout=log, stderr=subprocess.STDOUT, check=True,
                           env=dict(os.environ, MC_SEED=str(seed)))
    return directory


def write_complete(path, write):
    """Calls write(temporary) for a temporary name beside `path` and renames
    it to `path` when complete: an earlier file stays whole until replaced."""
    directory, name = os.path.split(os.path.abspath(path))
    temporary = os.path.join(directory, f".{name}.{os.getpid()}.tmp")
    try:
        write(temporary)
        os.replace(temporary, path)
    except BaseException:
        if os.path.exists(temporary):
            os.remove(temporary)
        raise


def summary(directory):
    values = {}
    with open(os.path.join(directory, "out", "analysis", "summary.tsv")) as f:
        header = f.readline().rstrip("\n").split("\t")
        for line in f:
            row = dict(zip(header, line.rstrip("\n").split("\t")))
            values[row["observable"]] = (float(row["mean"]), float(row["se"]))
    return values


def combined(summaries, name):
    """The mean of the replicas' means and its standard error (from their spread
    when there are several, else the replica's own error)."""
    means = [s[name][0] for s in summaries]
    n = len(means)
    mean = sum(means) / n
    if n > 1:
        se = math.sqrt(sum((m - mean) ** 2 for m in means) / (n - 1) / n)
    else:
        se = summaries[0][name][1]
    return mean, se


def draw(path, table):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    figure, (left, right) = plt.subplots(1, 2, figsize=(10, 4))
    styles = {7: ("C0", "-"), 1: ("C3", "--")}
    for divisor in DIVISORS:
        colour, line = styles[divisor]
        rows = [r for r in table if r["divisor"] == divisor]
        x = [r["salt"] for r in rows]
        for name, marker, label in (("sed_coeff", "o", "nucleosomes"),
                                    ("sed_coeff_dna", "s", "with linker DNA")):
            left.errorbar(x, [r[name][0] for r in rows], yerr=[r[name][1] for r in rows],
                          color=colour, linestyle=line, marker=marker, capsize=3,
                          markerfacecolor=colour if name == "sed_coeff_dna" else "white",
                          label=f"D = {divisor}, {label}")
        right.errorbar(x, [r["rg_nucl"][0] / 10 for r in rows],
                       yerr=[r["rg_nucl"][1] / 10 for r in rows], color=colour, linestyle=line,
                       marker="o", capsize=3, label=f"D = {divisor}")
    # Published values: Schwarz and Hansen 1994 (12 x 208 bp, NaCl): about 29 S
    # at very low salt, about 40 S at the maximum with NaCl alone; the model
    # of Sun, Zhang and Schlick 2005 (12 nucleosomes, no linker histone).
    left.axhspan(38, 42, color="0.85", zorder=0)
    left.annotate("12 x 208 in NaCl: at most\nabout 40 S (grey; Schwarz\nand Hansen 1994)",
                  (0.85, 61), fontsize=7, va="center")
    left.plot([1.0], [29], "k*", markersize=9)
    left.annotate("about 29 S at very low salt\n(the same arrays; drawn at 1 mM)", (1.15, 29),
                  fontsize=7, va="center")
    right.plot([10, 50, 100, 200], [41, 24, 19, 19], "k^:", label="model of Sun et al. 2005")
    right.axvline(100, color="0.6", linestyle=":")
    right.annotate("12 x 177 folds maximally\nnear 100 mM Na+\n(Allahverdi et al. 2011)",
                   (105, 36), fontsize=7)
    for ax in (left, right):
        ax.set_xscale("log")
        ax.set_xlabel("monovalent salt (mM)")
        ax.grid(alpha=0.3)
    left.set_ylabel("sedimentation coefficient (S)")
    right.set_ylabel("radius of gyration of the centres (nm)")
    left.legend(fontsize=7, loc="lower right")
    right.legend(fontsize=7)
    figure.suptitle("12 x 177 bp array against salt at elastic divisor 7 (default) and 1",
                    fontsize=10)
    figure.tight_layout()
    write_complete(path, lambda temporary: figure.savefig(temporary, dpi=100, format="png"))


def write_table(path, table):
    with open(path, "w") as f:
        f.write("salt_mM\telastic_divisor\t"
                + "\t".join(f"{n}_mean\t{n}_se" for n in OBSERVABLES) + "\n")
        for r in table:
            f.write(f"{r['salt']}\t{r['divisor']}\t"
                    + "\t".join(f"{r[n][0]:.4g}\t{r[n][1]:.2g}" for n in OBSERVABLES) + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("bin")
    parser.add_argument("work")
    parser.add_argument("figure")
    parser.add_argument("table")
    parser.add_argument("--thousands", type=int, default=3000)
    parser.add_argument("--replicas", type=int, default=2)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--nrl", type=int, default=177)
    a = parser.parse_args()
    bin_dir = os.path.abspath(a.bin)
    cases = [(salt, divisor, replica) for divisor in DIVISORS for salt in SALTS_MM
             for replica in range(1, a.replicas + 1)]
    directories = {c: os.path.join(os.path.abspath(a.work), f"salt{c[0]}_d{c[1]}_r{c[2]}")
                   for c in cases}
    with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
        futures = [pool.submit(run_one, bin_dir, directories[c], a.nrl, c[0], c[1], c[2],
                               a.thousands) for c in cases]
        for future in concurrent.futures.as_completed(futures):
            print("done", future.result(), flush=True)
    table = []
    for divisor in DIVISORS:
        for salt in SALTS_MM:
            summaries = [summary(directories[(salt, divisor, r)])
                         for r in range(1, a.replicas + 1)]
            row = {"salt": salt, "divisor": divisor}
            for name in OBSERVABLES:
                row[name] = combined(summaries, name)
            table.append(row)
    write_complete(a.table, lambda temporary: write_table(temporary, table))
    draw(a.figure, table)
    return 0


if __name__ == "__main__":
    sys.exit(main())
