"""The jobs of the ensemble workflow: set up a system, run a chunk of a
replica, analyse a replica. Each runs the programs in a run directory of its
own, with the model data files linked in under the names the programs read,
and keeps what a program prints in a log file.
"""
import json
import os
import shutil
import subprocess
import sys

from systems import MODEL_FILES

OUTPUT = "output"
INPUT_FILES = ("positions.dat", "linker.dat")
START_FILES = INPUT_FILES + ("conf_fiber.dat",)


class StepFailed(RuntimeError):
    pass


def fresh_directory(path):
    if os.path.lexists(path):
        shutil.rmtree(path)
    os.makedirs(path)


def link_model_files(data_dir, run_dir):
    for name in MODEL_FILES:
        source = os.path.realpath(os.path.join(data_dir, name))
        if not os.path.isfile(source):
            raise StepFailed(f"{os.path.join(data_dir, name)}: model data file missing")
        os.symlink(source, os.path.join(run_dir, name))


def run_logged(args, cwd, log_path, env=None, report_on_failure=False):
    """Runs a program with its output appended to the log; a failure raises
    StepFailed (with the program's report on standard error when asked)."""
    with open(log_path, "a") as log:
        log.write("$ " + " ".join(args) + "\n")
        log.flush()
        environment = dict(os.environ, **(env or {}))
        status = subprocess.run(args, cwd=cwd, stdout=log, stderr=subprocess.STDOUT,
                                env=environment).returncode
    if status != 0:
        if report_on_failure:
            with open(log_path) as log:
                sys.stderr.write(log.read())
        raise StepFailed(f"{os.path.basename(args[0])} exited with status {status} "
                         f"in {cwd} (its output: {log_path})")


def run_fibreprep(run_dir, bin_dir, thermal_start, seed, log_path, conditions=(), generator=()):
    """fibreprep in a directory holding the inputs and the model data: its
    conf_fiber.dat and output tree, a thermal start drawn at the run's
    `conditions` (options) from its `generator` (the --generator option, or
    none; an equilibrium start draws nothing). A start that overlaps (or no
    thermal start found) raises StepFailed with fibreprep's report on
    standard error."""
    args = [os.path.join(bin_dir, "fibreprep")] + list(conditions)
    if thermal_start:
        args += list(generator) + ["--thermal-start", "--seed", str(seed)]
    args += ["positions.dat", "linker.dat", OUTPUT]
    run_logged(args, run_dir, log_path, report_on_failure=True)


def prepare_system(system, start_dir, bin_dir, data_dir, shared_start, thermal_start, seed,
                   log_path):
    """Writes the system's inputs into start_dir and, for a start that every
    replica shares, runs fibreprep there: conf_fiber.dat and the output tree
    that every replica starts from."""
    fresh_directory(start_dir)
    open(log_path, "w").close()
    if system.generated:
        # fibreprep writes the array's positions.dat and linker.dat.
        run_logged([os.path.join(bin_dir, "fibreprep"), "--system-only"] + system.array_options(),
                   start_dir, log_path, report_on_failure=True)
    else:
        system.write_inputs(os.path.join(start_dir, "positions.dat"),
                            os.path.join(start_dir, "linker.dat"))
    if shared_start:
        link_model_files(data_dir, start_dir)
        run_fibreprep(start_dir, bin_dir, thermal_start, seed, log_path,
                      system.condition_options(), system.generator_options())


def load_run_record(run_dir):
    with open(os.path.join(run_dir, OUTPUT, "run.json")) as f:
        return json.load(f)


def read_run_record(run_dir):
    try:
        record = load_run_record(run_dir)
        return record["status"], int(record["iterations_done"])
    except (OSError, ValueError, KeyError) as e:
        raise StepFailed(f"{os.path.join(run_dir, OUTPUT, 'run.json')}: no run record to "
                         f"continue ({e})")


def stopped_first_chunk(run_dir, seed, thousands):
    """Is the run directory's run the first chunk of this replica, stopped
    before its end (by a time limit, say)?"""
    try:
        record = load_run_record(run_dir)
        return (record.get("program") == "fibresim" and record.get("seed") == seed
                and record.get("status") in ("interrupted", "running")
                and record.get("command", [])[-3:-2] == [str(thousands)]
                and all(c["command"][-1:] == ["0"] for c in record.get("continuations", [])))
    except (OSError, ValueError, AttributeError, KeyError, TypeError):
        return False


def simulate_chunk(start_dir, run_dir, bin_dir, data_dir, seed, start_seed, label, chunk, sizes,
                   log_path, conditions=(), generator=(), outputs=()):
    """Runs chunk `chunk` (1-based) of a replica: the first starts fibresim
    with the replica's seed from a thermal start of its own (fibreprep with
    start_seed) or, when start_seed is None, from the system's shared start;
    each later one continues the recorded run up to the iterations of the
    chunks so far (sizes: thousands of iterations of every chunk up to this
    one). A chunk run again after its run was stopped goes on from the last
    checkpoint. The first chunk runs at `conditions` and draws from
    `generator` and writes `outputs` (options of fibresim), which the run
    records and its continuations keep."""
    fibresim = os.path.join(bin_dir, "fibresim")
    # A continuation goes on with the run's generator; naming it keeps
    # MC_GENERATOR in the environment from contradicting the study.
    continuing = list(generator) + ["--continue"]
    open(log_path, "w").close()
    if chunk == 1 and stopped_first_chunk(run_dir, seed, sizes[0]):
        # A resubmitted first chunk goes on from the checkpoint of the stopped
        # run; when that cannot be continued, it starts again.
        try:
            run_logged([fibresim] + continuing + [OUTPUT, "0"], run_dir, log_path)
            if read_run_record(run_dir) == ("complete", 1000 * sizes[0]):
                return
        except StepFailed:
            pass
    if chunk == 1:
        fresh_directory(run_dir)
        for name in INPUT_FILES if start_seed is not None else START_FILES:
            shutil.copy(os.path.join(start_dir, name), run_dir)
        link_model_files(data_dir, run_dir)
        if start_seed is not None:
            run_fibreprep(run_dir, bin_dir, True, start_seed, log_path, conditions, generator)
        else:
            # The output tree as fibreprep made it, with its record of the start.
            shutil.copytree(os.path.join(start_dir, OUTPUT), os.path.join(run_dir, OUTPUT))
        run_logged([fibresim] + list(conditions) + list(generator) + list(outputs)
                   + ["positions.dat", "linker.dat", str(sizes[0]), label, OUTPUT],
                   run_dir, log_path, env={"MC_SEED": str(seed)})
        return
    # The earlier chunks are complete. A run that is not (this chunk, stopped
    # by a signal or a time limit) is first completed to its recorded length.
    target = 1000 * sum(sizes[:chunk])
    status, done = read_run_record(run_dir)
    if status != "complete":
        run_logged([fibresim] + continuing + [OUTPUT, "0"], run_dir, log_path)
        status, done = read_run_record(run_dir)
    if done < target:
        run_logged([fibresim] + continuing + [OUTPUT, str((target - done) // 1000)], run_dir,
                   log_path)


def analyze_replica(run_dir, bin_dir, log_path, append=False):
    """fibreanalyze on the replica's run, its output in the log (after what
    the log holds when `append`)."""
    if not append:
        open(log_path, "w").close()
    run_logged([os.path.join(bin_dir, "fibreanalyze"), OUTPUT], run_dir, log_path)


def print_verdicts(table_path):
    """Prints, for every system of the results table, whether its replicas
    converged and why not."""
    try:
        with open(table_path) as f:
            lines = [line.rstrip("\n").split("\t") for line in f if line.strip()]
        header = lines[0]
        name, converged, reason = (header.index(k) for k in ("system", "converged", "reason"))
    except (OSError, IndexError, ValueError):
        return
    rows = lines[1:]
    good = sum(1 for row in rows if row[converged] == "true")
    print(f"convergence: {good} of {len(rows)} systems converged ({table_path})")
    for row in rows:
        print(f"  {row[name]}: " + ("converged" if row[converged] == "true"
                                    else f"not converged: {row[reason]}"))
