#!/usr/bin/python3
"""Series of fibre_engine_bench runs, one fibre size per process, pinned to
one core, the builds named on the command line interleaved round by round,
and the time per iteration of the fast engine (us_per_it: the iterations
after the first fifth of a cycle) summarised by its minimum and median over
the rounds, as ratios to the bundled example (the bench fibre of 12
nucleosomes) of the same build, and the peak memory of each process.

  tools/fibre_bench_series.py --build before=/path/to/old/fibre_engine_bench \\
      --build after=build-tests/bin/fibre_engine_bench --rounds 5 --cpu 3

With --callgrind each fibre runs once per build under valgrind's callgrind
instead, and the instructions per iteration are those of the whole cycles
less those of the short ones (functions whole_cycle and short_cycle of the
benchmark), divided by the iterations in between (valgrind hides AVX-512
from the program, so the kernels run their AVX2 build there).

Relaxed fibres are made once and kept in --fibres (MC_BENCH_FIBRES).
"""
import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile

KINDS = {"bench": "BM_FastEngine", "relaxed": "BM_RelaxedFastEngine"}


def run_timed(binary, name, cores, cpu, env):
    """us_per_it and peak_mib of one process running one fibre size."""
    command = ["taskset", "-c", str(cpu), binary, f"--benchmark_filter=^{name}/{cores}/",
               "--benchmark_format=json"]
    out = subprocess.run(command, env=env, check=True, capture_output=True, text=True).stdout
    result = json.loads(out)["benchmarks"][0]
    return result["us_per_it"], result["peak_mib"], int(result["name"].split("/")[2])


def inclusive_cost(annotated, function):
    """Instructions of `function` and its callees in callgrind_annotate output."""
    for line in annotated.splitlines():
        if re.search(rf"\b{function}\(", line):
            return int(line.split()[0].replace(",", ""))
    raise RuntimeError(f"{function} not in the profile")


def run_callgrind(binary, name, cores, env, keep):
    """Instructions per iteration between the short and the whole cycles; the
    profile is kept in `keep` (a directory) when given."""
    with tempfile.TemporaryDirectory() as tmp:
        out_file = os.path.join(keep or tmp, f"callgrind.{os.path.basename(binary)}.{name}.{cores}")
        command = ["valgrind", "--tool=callgrind", f"--callgrind-out-file={out_file}", binary,
                   f"--benchmark_filter=^{name}/{cores}/", "--benchmark_format=json",
                   "--benchmark_min_time=0"]
        out = subprocess.run(command, env=env, check=True, capture_output=True, text=True).stdout
        result = json.loads(out)["benchmarks"][0]
        annotated = subprocess.run(["callgrind_annotate", "--inclusive=yes", out_file],
                                   check=True, capture_output=True, text=True).stdout
    iterations = int(result["name"].split("/")[2])
    runs = result["iterations"]
    counted = (iterations - iterations // 5) * runs
    return (inclusive_cost(annotated, "whole_cycle") - inclusive_cost(annotated, "short_cycle")) / counted


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", action="append", required=True,
                        help="label=path of a fibre_engine_bench binary (repeat to interleave)")
    parser.add_argument("--bench", default="12,50,200,500,1000",
                        help="sizes of the bench fibre (comma-separated; empty for none)")
    parser.add_argument("--relaxed", default="12,50,200,500,1000",
                        help="sizes of the relaxed fibre (comma-separated; empty for none)")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--cpu", type=int, default=0, help="the core every process is pinned to")
    parser.add_argument("--fibres", default=os.path.join(tempfile.gettempdir(), "mc_bench_fibres"),
                        help="directory for the relaxed starts (made on first use)")
    parser.add_argument("--callgrind", action="store_true")
    parser.add_argument("--keep", help="directory for the callgrind profiles (with --callgrind)")
    args = parser.parse_args()

    builds = [b.split("=", 1) for b in args.build]
    sizes = [(kind, int(n)) for kind, text in (("bench", args.bench), ("relaxed", args.relaxed))
             for n in text.split(",") if n]
    os.makedirs(args.fibres, exist_ok=True)
    env = dict(os.environ, MC_BENCH_FIBRES=args.fibres)

    if args.callgrind:
        print("fibre      cores  " + "  ".join(f"{label:>12}" for label, _ in builds))
        for kind, cores in sizes:
            figures = [run_callgrind(path, KINDS[kind], cores, env, args.keep) for _, path in builds]
            print(f"{kind:10} {cores:5}  " + "  ".join(f"{x / 1e6:10.3f} M" for x in figures),
                  flush=True)
        return

    times = {}
    peaks = {}
    for r in range(args.rounds):
        for kind, cores in sizes:
            for label, path in builds:
                us, peak, _ = run_timed(path, KINDS[kind], cores, args.cpu, env)
                times.setdefault((label, kind, cores), []).append(us)
                peaks[(label, kind, cores)] = max(peak, peaks.get((label, kind, cores), 0.0))
        print(f"round {r + 1} of {args.rounds} done", file=sys.stderr, flush=True)

    print("us per iteration, min / median of the rounds (x the example's: bench fibre, 12 cores)")
    print(f"{'fibre':10} {'cores':>5}  " + "  ".join(f"{label:>36}" for label, _ in builds))
    for kind, cores in sizes:
        cells = []
        for label, _ in builds:
            t = times[(label, kind, cores)]
            example = times.get((label, "bench", 12))
            ratio = (f" ({min(t) / min(example):5.1f}x {statistics.median(t) / statistics.median(example):5.1f}x)"
                     if example else "")
            cells.append(f"{min(t):9.1f} {statistics.median(t):9.1f}{ratio} "
                         f"{peaks[(label, kind, cores)]:5.0f}M")
        print(f"{kind:10} {cores:5}  " + "  ".join(f"{c:>36}" for c in cells))


if __name__ == "__main__":
    main()
