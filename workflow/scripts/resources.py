"""What the jobs of the ensemble workflow ask a queue for: time and memory,
from the size of the fibre and the length of the run.

Memory: the peak resident set of each program, measured with
tools/measure_memory.py on the fast engine (12 to 200 nucleosomes, 10^3 to
5 x 10^4 iterations; fibresim and fibreanalyze also at 10^6 iterations of 12
nucleosomes) and fitted by least squares:
  fibreprep     10.4 MB + 1.08 kB per fibre step
  fibresim      10.6 MB + 3.16 kB per fibre step, whatever the run's length (the
                line through the largest peak of each size)
  fibreanalyze  11.1 MB + 0.16 kB per fibre step + 0.11 kB per snapshot and nucleosome
(fibresim streams its tables to files and keeps nothing per move; the
analysis keeps the observables of every snapshot, written every 1000
accepted moves, so at most one per thousand iterations). The reference
engine (FIBRESIM_ENGINE=reference in the environment of the workflow, which
its jobs inherit) keeps tables of all pairs:
  fibresim      13 MB + 0.82 kB per fibre step + 0.0008 kB per fibre step
                squared
(12 to 100 nucleosomes measured, 200 from the engine benchmark). A job asks
for 1.5 times the largest peak of its programs and 256 MB for the job's own
Python process (snakemake running the rule, about 75 MB).

Time: fibresim's time per iteration, measured with bench/fibre_engine_bench
on relaxed fibres (a repeat of 177 bp, a thermal start relaxed by the fast
engine: the conformations a run spends its time in, slower than the
equilibrium start), one core each, and fitted by least squares in logarithms
as a power of the fibre's steps:
  fast engine   60 us x (steps / 2134) ^ 0.82   (12 to 1000 nucleosomes,
                2134 to 177 010 steps; each measured size within 0.89 to
                1.24 times the fit)
  reference     1.0 ms x (steps / 2101) ^ 2.05  (12 to 200 nucleosomes; it
                evaluates every pair in every iteration)
A job asks for TIME_MARGIN times that (the fit's spread, a loaded host and
conformations that cost a third more than the relaxed ones) and 10 minutes
for the set-up and the output.
"""
import os

# The fits of the time per iteration above, in seconds, and the margin the
# requested time limits add to them.
FAST_SECONDS_PER_ITERATION = lambda steps: 60e-6 * (steps / 2134) ** 0.82
REFERENCE_SECONDS_PER_ITERATION = lambda steps: 1.0e-3 * (steps / 2101) ** 2.05
TIME_MARGIN = 2.5

# The fits of the peak resident sets above, in kB.
PEAK_KB = {
    "fibreprep": lambda steps, thousands, nucleosomes: 10372 + 1.081 * steps,
    "fibresim": lambda steps, thousands, nucleosomes: 10633 + 3.155 * steps,
    "fibreanalyze": lambda steps, thousands, nucleosomes:
        11134 + 0.163 * steps + 0.108 * thousands * nucleosomes,
}
REFERENCE_FIBRESIM_KB = (lambda steps, thousands, nucleosomes:
                         12979 + 0.824 * steps + 7.96e-4 * steps * steps)
MEMORY_MARGIN = 1.5
JOB_BASE_MB = 256


def runtime_minutes(system, thousands):
    """A time limit (minutes) for `thousands` thousand iterations of fibresim
    on the system, with the engine the workflow's environment chooses."""
    reference = os.environ.get("FIBRESIM_ENGINE") == "reference"
    per_iteration = (REFERENCE_SECONDS_PER_ITERATION if reference
                     else FAST_SECONDS_PER_ITERATION)(system.fibre_steps)
    seconds = per_iteration * 1000 * thousands * TIME_MARGIN
    return 10 + int(seconds / 60)


def memory_mb(system, thousands, programs):
    """Memory (MB) for a job that runs the programs, one after the other, on
    the system with a run of `thousands` thousand iterations in all."""
    reference = os.environ.get("FIBRESIM_ENGINE") == "reference"
    peak_kb = max((REFERENCE_FIBRESIM_KB if reference and p == "fibresim" else PEAK_KB[p])(
        system.fibre_steps, thousands, system.nucleosomes) for p in programs)
    return JOB_BASE_MB + int(MEMORY_MARGIN * peak_kb / 1024 + 0.999)
