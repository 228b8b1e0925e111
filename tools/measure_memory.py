#!/usr/bin/python3
"""Peak memory of fibreprep, fibresim and fibreanalyze over fibre sizes and
run lengths, and the linear fits the ensemble workflow asks Slurm for.

    tools/measure_memory.py <bin directory> [--sizes 12,100,400] [--thousands 1,20,100]

For every size (12-nucleosome arrays and larger, repeat length 177 bp on a
random linker) it runs fibreprep --thermal-start once and, for every run
length, fibresim and fibreanalyze in a fresh directory, each under
/usr/bin/time, and prints one row per program run: program, nucleosomes,
fibre steps, thousands, snapshots, peak resident set (kB). Then the least
squares fits: fibreprep and fibresim in fibre steps (fibresim keeps nothing
that grows with the run: the largest measured / fitted ratio shows it),
fibreanalyze in fibre steps and snapshots x nucleosomes.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "workflow", "scripts"))
import systems  # noqa: E402

import numpy as np  # noqa: E402


def peak_kb(args, cwd):
    """Runs a program under /usr/bin/time; its peak resident set in kB."""
    done = subprocess.run(["/usr/bin/time", "-f", "%M"] + args, cwd=cwd, capture_output=True,
                          text=True)
    if done.returncode != 0:
        sys.exit(f"measure_memory: {' '.join(args)} failed in {cwd}:\n{done.stderr}")
    return int(done.stderr.strip().splitlines()[-1])


def prepare(directory, nucleosomes, data, bin_dir):
    system = systems.system_from_config({"name": "m", "nrl": 177, "nucleosomes": nucleosomes},
                                        0, 1)
    # fibreprep writes the array's positions.dat and linker.dat.
    subprocess.run([os.path.join(bin_dir, "fibreprep"), "--system-only"] + system.array_options(),
                   cwd=directory, check=True, capture_output=True)
    for name in systems.MODEL_FILES:
        os.symlink(os.path.join(data, name), os.path.join(directory, name))
    return system


def fit(rows, columns):
    """Least squares of peak kB on a constant and the given columns."""
    a = np.array([[1.0] + [r[c] for c in columns] for r in rows])
    b = np.array([r["kb"] for r in rows], dtype=float)
    coefficients, *_ = np.linalg.lstsq(a, b, rcond=None)
    worst = max(r["kb"] / (a[i] @ coefficients) for i, r in enumerate(rows))
    return coefficients, worst


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("bin")
    parser.add_argument("--sizes", default="12,100,400")
    parser.add_argument("--thousands", default="1,20,100")
    parser.add_argument("--data", default=os.path.join(os.path.dirname(HERE), "data"))
    args = parser.parse_args()
    bin_dir, data = os.path.abspath(args.bin), os.path.abspath(args.data)
    rows = []
    print("program\tnucleosomes\tfibre_steps\tthousands\tsnapshots\tpeak_kb")
    for n in [int(v) for v in args.sizes.split(",")]:
        with tempfile.TemporaryDirectory(prefix="measure_memory_") as top:
            start = os.path.join(top, "start")
            os.makedirs(start)
            system = prepare(start, n, data, bin_dir)
            kb = peak_kb([os.path.join(bin_dir, "fibreprep"), "--thermal-start", "--seed", "1",
                          "positions.dat", "linker.dat", "output"], start)
            rows.append({"program": "fibreprep", "steps": system.fibre_steps, "thousands": 0,
                         "snapshot_nucl": 0, "kb": kb})
            print(f"fibreprep\t{n}\t{system.fibre_steps}\t0\t0\t{kb}", flush=True)
            for t in [int(v) for v in args.thousands.split(",")]:
                run = os.path.join(top, f"run{t}")
                shutil.copytree(start, run, symlinks=True)
                env = dict(os.environ, MC_SEED="1")
                done = subprocess.run(["/usr/bin/time", "-f", "%M",
                                       os.path.join(bin_dir, "fibresim"), "positions.dat",
                                       "linker.dat", str(t), "m", "output"], cwd=run, env=env,
                                      capture_output=True, text=True)
                if done.returncode != 0:
                    sys.exit(f"measure_memory: fibresim failed in {run}:\n{done.stderr}")
                kb = int(done.stderr.strip().splitlines()[-1])
                snapshots = len(os.listdir(os.path.join(run, "output", "output_nucl"))) - 1
                for program, value in (("fibresim", kb),
                                       ("fibreanalyze", peak_kb(
                                           [os.path.join(bin_dir, "fibreanalyze"), "output"],
                                           run))):
                    rows.append({"program": program, "steps": system.fibre_steps,
                                 "thousands": t, "snapshot_nucl": snapshots * n, "kb": value})
                    print(f"{program}\t{n}\t{system.fibre_steps}\t{t}\t{snapshots}\t{value}",
                          flush=True)
    for program, columns in (("fibreprep", ["steps"]), ("fibresim", ["steps"]),
                             ("fibreanalyze", ["steps", "snapshot_nucl"])):
        chosen = [r for r in rows if r["program"] == program]
        if len(chosen) <= len(columns):
            continue
        c, worst = fit(chosen, columns)
        terms = " + ".join(f"{v:.4g} kB x {name}" for v, name in zip(c[1:], columns))
        print(f"# {program}: peak = {c[0]:.0f} kB + {terms} (largest measured / fitted {worst:.2f})")


if __name__ == "__main__":
    main()
