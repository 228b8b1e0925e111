"""What the jobs of the ensemble workflow ask a queue for: time and memory,
from the size of the fibre and the length of the run.

Memory: the peak resident set of each program, measured with
tools/measure_memory.py on the fast engine (12 to 1000 nucleosomes, 1 to 10^6
iterations) and fitted by least squares:
  fibreprep     2.2 MB + 1.7 kB per fibre step
  fibresim      5.3 MB + 3.4 kB per fibre step + 15.4 kB per thousand iterations
  fibreanalyze  4.2 MB + 0.13 kB per fibre step + 0.34 kB per snapshot and nucleosome
(fibresim keeps the chosen step of every move; a snapshot is written every
1000 accepted moves, so a run has at most one per thousand iterations). The
reference engine (FIBRESIM_ENGINE=reference in the environment of the
workflow, which its jobs inherit) keeps tables of all pairs:
  fibresim      13 MB + 0.82 kB per fibre step + 0.0008 kB per fibre step
                squared + 15.4 kB per thousand iterations
(12 to 100 nucleosomes measured, 200 from the engine benchmark). A job asks
for 1.5 times the largest peak of its programs and 256 MB for the job's own
Python process (snakemake running the rule, about 75 MB).
"""
import os

# Run time of fibresim per thousand iterations and fibre step, measured on
# the bundled 12-nucleosome example (0.74 s for 5000 iterations of 2101
# steps), and the margin the requested time limits add to it.
SECONDS_PER_THOUSAND_STEPS = 7.0e-5
TIME_MARGIN = 4.0

# The fits of the peak resident sets above, in kB.
PEAK_KB = {
    "fibreprep": lambda steps, thousands, nucleosomes: 2233 + 1.67 * steps,
    "fibresim": lambda steps, thousands, nucleosomes: 5284 + 3.38 * steps + 15.4 * thousands,
    "fibreanalyze": lambda steps, thousands, nucleosomes:
        4221 + 0.128 * steps + 0.344 * thousands * nucleosomes,
}
REFERENCE_FIBRESIM_KB = (lambda steps, thousands, nucleosomes:
                         12979 + 0.824 * steps + 7.96e-4 * steps * steps + 15.4 * thousands)
MEMORY_MARGIN = 1.5
JOB_BASE_MB = 256


def runtime_minutes(system, thousands):
    """A time limit for `thousands` thousand iterations of fibresim on the system."""
    seconds = SECONDS_PER_THOUSAND_STEPS * system.fibre_steps * thousands * TIME_MARGIN
    return 10 + int(seconds / 60)


def memory_mb(system, thousands, programs):
    """Memory (MB) for a job that runs the programs, one after the other, on
    the system with a run of `thousands` thousand iterations in all."""
    reference = os.environ.get("FIBRESIM_ENGINE") == "reference"
    peak_kb = max((REFERENCE_FIBRESIM_KB if reference and p == "fibresim" else PEAK_KB[p])(
        system.fibre_steps, thousands, system.nucleosomes) for p in programs)
    return JOB_BASE_MB + int(MEMORY_MARGIN * peak_kb / 1024 + 0.999)
