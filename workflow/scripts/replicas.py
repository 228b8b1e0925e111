"""The replicas of a system read back after their analysis: each replica's
summary, snapshots, cut and length, the ensemble table of fibreanalyze
--ensemble over all of them, and the verdict on them.
"""
import json
import math
import os
import subprocess

import study

OUTPUT = "output"


class ReadError(ValueError):
    """A table or record of a replica that cannot be read; the text names the file."""


def read_tsv(path):
    """The header and rows of a tab-separated table (every row as long as the header)."""
    try:
        with open(path) as f:
            lines = [line.rstrip("\n").split("\t") for line in f if line.strip()]
    except OSError as e:
        raise ReadError(f"{path}: cannot be read ({e.strerror})")
    if not lines:
        raise ReadError(f"{path}: empty")
    header, rows = lines[0], lines[1:]
    for number, row in enumerate(rows, start=2):
        if len(row) != len(header):
            raise ReadError(f"{path}: line {number} has {len(row)} fields, the header {len(header)}")
    return header, rows


def number(text):
    try:
        return float(text)
    except ValueError:
        return math.nan


def read_columns(path, required):
    """Rows of a table as dicts, after checking that the columns are there."""
    header, rows = read_tsv(path)
    for column in required:
        if column not in header:
            raise ReadError(f"{path}: no column {column!r} in the header")
    return [dict(zip(header, row)) for row in rows]


def read_replica(run_dir):
    """What the analysis of a replica says: its observables (name -> mean,
    se, tau, n_eff), its snapshots, the index of the first one kept after the
    cut, the first kept snapshot and move, and the iterations it ran."""
    analysis = os.path.join(run_dir, OUTPUT, "analysis")
    summary_path = os.path.join(analysis, "summary.tsv")
    rows = read_columns(summary_path, ("observable", "mean", "se", "tau", "n_eff",
                                       "cut_snapshot", "cut_move"))
    if not rows:
        raise ReadError(f"{summary_path}: no observables")
    observables = {r["observable"]: {k: number(r[k]) for k in ("mean", "se", "tau", "n_eff")}
                   for r in rows}
    snapshots = [r["snapshot"] for r in
                 read_columns(os.path.join(analysis, "observables.tsv"), ("snapshot",))]
    cut_snapshot = rows[0]["cut_snapshot"]
    if cut_snapshot not in snapshots:
        raise ReadError(f"{summary_path}: the cut snapshot {cut_snapshot} is not one of the run's")
    record_path = os.path.join(run_dir, OUTPUT, "run.json")
    try:
        with open(record_path) as f:
            iterations = int(json.load(f)["iterations_done"])
    except (OSError, ValueError, KeyError, TypeError) as e:
        raise ReadError(f"{record_path}: no count of the iterations done ({e})")
    return {"observables": observables, "snapshots": len(snapshots),
            "cut": snapshots.index(cut_snapshot), "cut_snapshot": cut_snapshot,
            "cut_move": rows[0]["cut_move"], "iterations": iterations,
            "summary": summary_path}


def take_together(fibreanalyze, run_dirs, table_path, log_path):
    """fibreanalyze --ensemble over the replicas: observable -> its row
    (replicas, mean, se, rhat, n_eff, draws), in the summary's order."""
    with open(log_path, "a") as log:
        args = [fibreanalyze, "--ensemble", table_path] + [os.path.join(d, OUTPUT) for d in run_dirs]
        log.write("$ " + " ".join(args) + "\n")
        log.flush()
        status = subprocess.run(args, stdout=log, stderr=subprocess.STDOUT).returncode
    if status != 0:
        raise ReadError(f"fibreanalyze --ensemble exited with status {status} (its output: {log_path})")
    rows = read_columns(table_path, ("observable", "replicas", "mean", "se", "rhat", "n_eff",
                                     "draws"))
    return {r["observable"]: {k: number(v) for k, v in r.items() if k != "observable"}
            for r in rows}


def assess_system(fibreanalyze, runs, table_path, log_path, observables, target_neff,
                  each_replica):
    """The replicas of one system (runs: replica number -> run directory)
    read back and taken together, with the verdict on them (each_replica:
    every replica's n_eff at the target too)."""
    replicas = {r: read_replica(d) for r, d in runs.items()}
    ensemble = take_together(fibreanalyze, list(runs.values()), table_path, log_path)
    for name in observables:
        if name not in ensemble:
            raise ReadError(f"{table_path}: no observable {name!r}")
    converged, reason = study.verdict(
        ensemble,
        [{"replica": r, "snapshots": x["snapshots"], "cut": x["cut"],
          "n_eff": {name: x["observables"][name]["n_eff"] for name in observables}}
         for r, x in replicas.items()],
        observables, target_neff, each_replica)
    return {"replicas": replicas, "ensemble": ensemble, "converged": converged, "reason": reason}
