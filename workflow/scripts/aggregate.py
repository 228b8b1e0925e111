#!/usr/bin/python3
"""Ensemble averages of the replicas of every system.

    aggregate.py <replicas.tsv> <ensemble.tsv> <ensemble.png>

replicas.tsv lists one replica per row (system, nrl, nucleosomes, replica,
seed, summary: the replica's analysis/summary.tsv). For every system
ensemble.tsv has one row: system, nrl, nucleosomes, replicas and, for every
observable of the summaries, <name>_mean, the mean of the replicas' means,
and <name>_se, its standard error: the standard deviation of the replicas'
means over the square root of their number (with a single replica, that
replica's own standard error). ensemble.png shows every observable against
the nucleosome repeat length with these error bars, one series per number
of nucleosomes.
"""
import math
import sys

import numpy as np

from systems import write_atomically, write_complete


class InputError(ValueError):
    pass


def read_tsv(path):
    try:
        with open(path) as f:
            lines = [line.rstrip("\n").split("\t") for line in f if line.strip()]
    except OSError as e:
        raise InputError(f"{path}: cannot be read ({e.strerror})")
    if not lines:
        raise InputError(f"{path}: empty")
    header, rows = lines[0], lines[1:]
    for number, row in enumerate(rows, start=2):
        if len(row) != len(header):
            raise InputError(f"{path}: line {number} has {len(row)} fields, the header {len(header)}")
    return header, rows


def number(text):
    try:
        return float(text)
    except ValueError:
        return math.nan


def read_summary(path):
    """The observables of a replica's summary, in its order: name -> (mean, se)."""
    header, rows = read_tsv(path)
    for column in ("mean", "se"):
        if column not in header:
            raise InputError(f"{path}: no column {column!r} in the header")
    mean, se = header.index("mean"), header.index("se")
    return {row[0]: (number(row[mean]), number(row[se])) for row in rows}


def ensemble_row(summaries, observables):
    """Mean and standard error of every observable over the replicas."""
    values = []
    for name in observables:
        means = np.array([s[name][0] for s in summaries])
        if len(means) == 1:
            values += [means[0], summaries[0][name][1]]
        else:
            values += [means.mean(), means.std(ddof=1) / math.sqrt(len(means))]
    return values


def format_value(value):
    return "NA" if not math.isfinite(value) else f"{value:.6g}"


def write_table(path, systems, observables):
    header = ["system", "nrl", "nucleosomes", "replicas"]
    for name in observables:
        header += [f"{name}_mean", f"{name}_se"]
    lines = ["\t".join(header)]
    for s in systems:
        lines.append("\t".join([s["system"], s["nrl"], s["nucleosomes"], str(len(s["summaries"]))]
                               + [format_value(v) for v in s["values"]]))
    write_atomically(path, "\n".join(lines) + "\n")


def write_figure(path, systems, observables):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    columns = min(3, max(1, len(observables)))
    rows = math.ceil(len(observables) / columns) or 1
    figure, axes = plt.subplots(rows, columns, figsize=(4.2 * columns, 3.2 * rows), squeeze=False)
    series = sorted({s["nucleosomes"] for s in systems}, key=int)
    for index, name in enumerate(observables):
        ax = axes[index // columns][index % columns]
        if not any(math.isfinite(s["values"][2 * index]) for s in systems):
            ax.text(0.5, 0.5, "no finite value", ha="center", va="center", transform=ax.transAxes)
        for n in series:
            members = sorted((s for s in systems if s["nucleosomes"] == n and s["nrl"] != "NA"
                              and math.isfinite(s["values"][2 * index])),
                             key=lambda s: float(s["nrl"]))
            if not members:
                continue
            x = [float(s["nrl"]) for s in members]
            y = [s["values"][2 * index] for s in members]
            e = [s["values"][2 * index + 1] for s in members]
            e = [v if math.isfinite(v) else 0.0 for v in e]
            ax.errorbar(x, y, yerr=e, marker="o", capsize=3, label=f"{n} nucleosomes")
        ax.set_xlabel("nucleosome repeat length (bp)")
        ax.set_title(name, fontsize=10)
        ax.grid(alpha=0.3)
    for index in range(len(observables), rows * columns):
        axes[index // columns][index % columns].set_visible(False)
    if len(series) > 1:
        axes[0][0].legend(fontsize=8)
    replicas = sorted({len(s["summaries"]) for s in systems})
    figure.suptitle("ensemble means, error bars one standard error ("
                    + "/".join(str(r) for r in replicas) + " replicas per system)")
    figure.tight_layout(rect=(0, 0, 1, 1 - 0.35 / (3.2 * rows)))
    write_complete(path, lambda temporary: figure.savefig(temporary, dpi=100, format="png"))
    plt.close(figure)


def main(argv):
    if len(argv) != 4:
        raise InputError("usage: aggregate.py <replicas.tsv> <ensemble.tsv> <ensemble.png>")
    manifest, table, figure = argv[1:]
    header, rows = read_tsv(manifest)
    expected = ["system", "nrl", "nucleosomes", "replica", "seed", "summary"]
    if header != expected:
        raise InputError(f"{manifest}: expected the columns {' '.join(expected)}")
    systems = {}
    for system, nrl, nucleosomes, _, _, summary in rows:
        entry = systems.setdefault(system, {"system": system, "nrl": nrl,
                                            "nucleosomes": nucleosomes, "summaries": []})
        entry["summaries"].append(read_summary(summary))
    first = next(iter(systems.values()))["summaries"][0]
    observables = list(first)
    for entry in systems.values():
        for summary, path in zip(entry["summaries"], [r[5] for r in rows if r[0] == entry["system"]]):
            if list(summary) != observables:
                raise InputError(f"{path}: its observables differ from those of the first summary")
        entry["values"] = ensemble_row(entry["summaries"], observables)
    systems = list(systems.values())
    write_table(table, systems, observables)
    write_figure(figure, systems, observables)


if __name__ == "__main__":
    try:
        main(sys.argv)
    except InputError as e:
        sys.exit(f"aggregate.py: {e}")
