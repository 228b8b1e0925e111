#!/usr/bin/python3
"""The results of a study: every replica, every system's ensemble and its
verdict, and the figure.

    aggregate.py <manifest.json> <replicas.tsv> <ensemble.tsv> <ensemble.png> <log>

The manifest (written by the workflow) names fibreanalyze, the study's key
observables, its target n_eff and cap (max_thousands, or null), the x axis
of the figure, the keys of its series and of the tables, and lists every
system with its keys and its replicas (number, seeds, run directory). For
each system fibreanalyze --ensemble takes its replicas together (into
ensemble/<system>/ensemble.tsv).

replicas.tsv: one row per replica: system, the table keys, replica, seed,
start_seed, thousands (iterations run / 1000), snapshots, cut_snapshot,
cut_move, then <name>_tau and <name>_neff of every observable, and the path
of its summary. The conditions among the table keys (salt in mM,
temperature, elastic_divisor, force in pN, generator) come from the
replicas' run records, which must agree with the study.

ensemble.tsv: one row per system: system, the table keys, replicas,
converged (true or false) and reason (why not; - when converged), then
<name>_mean, <name>_se, <name>_rhat and <name>_neff of every observable.

ensemble.png: one panel per key observable against the x axis, one series
per combination of the other keys that vary, error bars one standard
error, unconverged systems drawn hollow. The verdicts go to standard
output too.
"""
import json
import math
import os
import sys

import replicas as replica_tables
import study
from systems import write_atomically, write_complete


class InputError(ValueError):
    pass


def format_value(value):
    return "NA" if not math.isfinite(value) else f"{value:.6g}"


def key_fields(system, keys):
    return [study.format_key(system["keys"].get(k)) for k in keys]


def replica_rows(systems, keys, observables):
    header = (["system"] + keys + ["replica", "seed", "start_seed", "thousands", "snapshots",
                                   "cut_snapshot", "cut_move"])
    for name in observables:
        header += [f"{name}_tau", f"{name}_neff"]
    lines = ["\t".join(header + ["summary"])]
    for s in systems:
        for entry in s["replicas"]:
            r = s["assessment"]["replicas"][entry["replica"]]
            fields = ([s["name"]] + key_fields(s, keys)
                      + [str(entry["replica"]), str(entry["seed"]), study.format_key(entry["start_seed"]),
                         f"{r['iterations'] / 1000:g}", str(r["snapshots"]), r["cut_snapshot"],
                         r["cut_move"]])
            for name in observables:
                o = r["observables"][name]
                fields += [format_value(o["tau"]), format_value(o["n_eff"])]
            lines.append("\t".join(fields + [r["summary"]]))
    return "\n".join(lines) + "\n"


def ensemble_rows(systems, keys, observables):
    header = ["system"] + keys + ["replicas", "converged", "reason"]
    for name in observables:
        header += [f"{name}_mean", f"{name}_se", f"{name}_rhat", f"{name}_neff"]
    lines = ["\t".join(header)]
    for s in systems:
        a = s["assessment"]
        fields = ([s["name"]] + key_fields(s, keys)
                  + [str(len(s["replicas"])), "true" if a["converged"] else "false",
                     a["reason"] or "-"])
        for name in observables:
            e = a["ensemble"][name]
            fields += [format_value(e[k]) for k in ("mean", "se", "rhat", "n_eff")]
        lines.append("\t".join(fields))
    return "\n".join(lines) + "\n"


def series_label(key_values, keys):
    parts = []
    for k in keys:
        label, unit = study.STUDY_KEYS[k]
        value = study.format_key(key_values.get(k))
        parts.append(f"{value} nucleosomes" if k == "nucleosomes" else
                     f"{label} {value}" + ("" if unit is None else f" {unit}"))
    return ", ".join(parts)


def log_axis(x_axis, values):
    """A series of forces over a decade or more is drawn on a logarithmic axis."""
    return (x_axis == "force" and bool(values) and min(values) > 0
            and max(values) >= 10 * min(values))


def write_figure(path, systems, x_axis, series_keys, key_observables):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    from matplotlib.ticker import MaxNLocator

    columns = min(3, len(key_observables))
    rows = math.ceil(len(key_observables) / columns)
    figure, axes = plt.subplots(rows, columns, figsize=(4.6 * columns, 3.6 * rows), squeeze=False)
    placed = [s for s in systems if s["keys"].get(x_axis) is not None]
    groups = {}
    for s in placed:
        groups.setdefault(tuple(study.format_key(s["keys"].get(k)) for k in series_keys), []).append(s)
    colours = plt.rcParams["axes.prop_cycle"].by_key()["color"]
    for index, name in enumerate(key_observables):
        ax = axes[index // columns][index % columns]
        for g, members in enumerate(groups.values()):
            members = sorted(members, key=lambda s: s["keys"][x_axis])
            colour = colours[g % len(colours)]
            mean = [m["assessment"]["ensemble"][name]["mean"] for m in members]
            se = [m["assessment"]["ensemble"][name]["se"] for m in members]
            x = [m["keys"][x_axis] for m in members]
            label = series_label(members[0]["keys"], series_keys) if series_keys else None
            ax.errorbar(x, mean, yerr=[v if math.isfinite(v) else 0.0 for v in se], color=colour,
                        capsize=3, linestyle="-", marker="", label=label)
            for converged in (True, False):
                chosen = [i for i, m in enumerate(members)
                          if m["assessment"]["converged"] == converged]
                ax.plot([x[i] for i in chosen], [mean[i] for i in chosen], "o", color=colour,
                        markerfacecolor=colour if converged else "white", markersize=6,
                        linestyle="none")
        if not any(math.isfinite(s["assessment"]["ensemble"][name]["mean"]) for s in placed):
            ax.text(0.5, 0.5, "no value: too few snapshots", ha="center", va="center",
                    transform=ax.transAxes)
        ax.set_xlabel(study.axis_label(study.STUDY_KEYS, x_axis))
        if log_axis(x_axis, [s["keys"][x_axis] for s in placed]):
            ax.set_xscale("log")
        elif all(isinstance(s["keys"][x_axis], int) for s in placed):
            ax.xaxis.set_major_locator(MaxNLocator(integer=True))
        ax.set_ylabel(study.axis_label(study.OBSERVABLES, name)
                      if name in study.OBSERVABLES else name)
        ax.grid(alpha=0.3)
    for index in range(len(key_observables), rows * columns):
        axes[index // columns][index % columns].set_visible(False)
    if series_keys:
        axes[0][0].legend(fontsize=8)
    counts = sorted({len(s["replicas"]) for s in systems})
    unconverged = sum(1 for s in placed if not s["assessment"]["converged"])
    title = ("ensemble means, error bars one standard error ("
             + "/".join(str(c) for c in counts) + " replicas per system)")
    if unconverged:
        title += f"\nhollow: not converged ({unconverged} of {len(placed)} systems)"
    figure.suptitle(title, fontsize=10)
    figure.tight_layout()
    write_complete(path, lambda temporary: figure.savefig(temporary, dpi=100, format="png"))
    plt.close(figure)


# The conditions of a run as its record keeps them: the study key and the
# value of the record's model section in the key's unit (salt: mol/L to mM).
RECORDED_CONDITIONS = {"salt": ("salt", 1000.0), "temperature": ("temperature", 1.0),
                       "elastic_divisor": ("elastic_divisor", 1.0), "force": ("force", 1.0)}


def recorded_conditions(run_dir):
    """The conditions that the replica's run.json records (None for a salt not
    given); a record without a model section stands for the defaults, one
    without a generator for rand."""
    path = os.path.join(run_dir, "output", "run.json")
    try:
        with open(path) as f:
            record = json.load(f)
        model = record.get("model") or {}
    except (OSError, ValueError, AttributeError) as e:
        raise InputError(f"{path}: no run record ({e})")
    defaults = {"salt": None, "temperature": 298.0, "elastic_divisor": 7.0, "force": 0.0}
    values = {}
    for key, (name, scale) in RECORDED_CONDITIONS.items():
        value = model.get(name, defaults[key])
        values[key] = None if value is None else value * scale
    values["generator"] = record.get("generator", "rand")
    return values


def same_condition(recorded, wanted):
    if isinstance(wanted, str):
        return recorded == wanted
    return recorded is not None and math.isclose(recorded, wanted, rel_tol=1e-12)


def take_recorded_conditions(system, keys):
    """The system's condition keys as its replicas' records have them; a
    replica run at other conditions than the study set (or than the other
    replicas) is an error naming its record."""
    first = None
    for entry in system["replicas"]:
        recorded = recorded_conditions(entry["run"])
        for key, value in recorded.items():
            wanted = system["keys"].get(key)
            if wanted is not None and not same_condition(value, wanted):
                raise InputError(f"{entry['run']}/output/run.json: {key} {value} recorded, the "
                                 f"study sets {wanted}")
        if first is not None and recorded != first:
            raise InputError(f"{entry['run']}/output/run.json: other conditions than the first "
                             "replica's")
        first = recorded
    for key in keys:
        if first is not None and key in first:
            system["keys"][key] = first[key]


def main(argv):
    if len(argv) == 2 and argv[1] in ("-h", "--help"):
        print(__doc__.rstrip())
        return
    if len(argv) != 6:
        raise InputError("usage: aggregate.py <manifest.json> <replicas.tsv> <ensemble.tsv> "
                         "<ensemble.png> <log>")
    manifest_path, replicas_path, table_path, figure_path, log_path = argv[1:]
    with open(manifest_path) as f:
        manifest = json.load(f)
    systems = manifest["systems"]
    key_observables = manifest["observables"]
    for s in systems:
        runs = {r["replica"]: r["run"] for r in s["replicas"]}
        a = replica_tables.assess_system(
            manifest["fibreanalyze"], runs, os.path.join(s["directory"], "ensemble.tsv"), log_path,
            key_observables, manifest["target_neff"], manifest["max_thousands"] is not None)
        cap = manifest["max_thousands"]
        if (cap is not None and not a["converged"]
                and all(r["iterations"] >= 1000 * cap for r in a["replicas"].values())):
            a["reason"] += f"; stopped at max_thousands ({cap} thousand iterations per replica)"
        s["assessment"] = a
    # Every observable of the summaries, in their order; all replicas have the same.
    first = systems[0]["assessment"]["ensemble"]
    observables = list(first)
    for s in systems:
        if list(s["assessment"]["ensemble"]) != observables:
            raise InputError(f"{s['directory']}/ensemble.tsv: its observables differ from those of "
                             f"{systems[0]['directory']}/ensemble.tsv")
    keys = manifest["keys"]
    for s in systems:
        take_recorded_conditions(s, keys)
    write_atomically(replicas_path, replica_rows(systems, keys, observables))
    write_atomically(table_path, ensemble_rows(systems, keys, observables))
    write_figure(figure_path, systems, manifest["x_axis"], manifest["series_keys"], key_observables)
    for s in systems:
        a = s["assessment"]
        print(f"{s['name']}: " + ("converged" if a["converged"] else f"not converged: {a['reason']}"))


if __name__ == "__main__":
    try:
        main(sys.argv)
    except (InputError, replica_tables.ReadError) as e:
        sys.exit(f"aggregate.py: {e}")
