"""Fibres, their set-up and their runs: fibreprep and fibresim in-process."""

import contextlib
import json
import numbers
import os
import sys
import tempfile

import numpy as np

from . import _core, _options

# The names fibreprep and fibresim give the files of a system and the tree of its run.
POSITIONS_FILE = "positions.dat"
LINKER_FILE = "linker.dat"
OUTPUT = "output"

# The columns of the energy table (output_velmora/energies_000000.dat), eV.
ENERGY_COLUMNS = ("move", "accepted", "e_lj_bead", "e_dh_bead", "e_lj_nucl", "e_dh_nucl",
                  "e_elastic", "e_total")

Error = _core.Error


class Fibre:
    """A chromatin fibre: a linker sequence with nucleosome cores inserted at
    `positions` (position p puts a core between linker base pairs p - 1 and
    p; strictly increasing, 2 <= p <= steps of the linker - 1). The checks
    are those of fibreprep, made when the fibre is set up."""

    def __init__(self, positions, linker):
        self.positions = np.array([int(p) for p in positions], dtype=int)
        self.linker = "".join(str(linker).split())
        if not self.linker:
            raise ValueError("linker: an empty sequence")
        self._array = None

    @classmethod
    def from_files(cls, positions_file, linker_file):
        """A fibre from a positions file (whole numbers separated by blanks)
        and a linker sequence file (one line of A, C, G, T)."""
        with open(positions_file) as f:
            positions = [int(float(t)) for t in f.read().split()]
        with open(linker_file) as f:
            linker = f.read()
        return cls(positions, linker)

    @property
    def nucleosomes(self):
        return len(self.positions)

    def positions_text(self):
        """The positions file fibresim reads."""
        if self._array is not None:
            return self._array["positions_text"]
        return " ".join(str(p) for p in self.positions) + "\n"

    def linker_text(self):
        """The linker sequence file fibresim reads."""
        if self._array is not None:
            return self._array["linker_text"]
        return self.linker + "\n"

    def _prep_arguments(self):
        """fibreprep's arguments that set this fibre up in its directory."""
        if self._array is None:
            return [POSITIONS_FILE, LINKER_FILE, OUTPUT]
        args = list(self._array["arguments"])
        return args + [OUTPUT]

    def __repr__(self):
        return (f"Fibre({self.nucleosomes} nucleosomes on a linker of {len(self.linker)} bases, "
                f"positions {self.positions.tolist()[:6]}{'...' if self.nucleosomes > 6 else ''})")


def regular_array(nrl, nucleosomes, linker_seed=None, unit=None, flank=None):
    """A regular array as fibreprep --nrl writes it: `nucleosomes` cores one
    repeat length `nrl` (bp) apart, `flank` linker base pairs (default 20)
    before the first, on a random linker fixed by `linker_seed` (default 1)
    or on the repeated `unit`. Raises chromatin_mc.Error for values
    fibreprep refuses."""
    args = [f"--nrl={nrl}", f"--nucleosomes={nucleosomes}"]
    if linker_seed is not None:
        args.append(f"--linker-seed={linker_seed}")
    if unit is not None:
        args.append(f"--unit={unit}")
    if flank is not None:
        args.append(f"--flank={flank}")
    positions_text, linker_text = _core.regular_array(args)
    fibre = Fibre([int(p) for p in positions_text.split()], linker_text)
    fibre._array = {"arguments": args, "positions_text": positions_text,
                    "linker_text": linker_text}
    return fibre


class Run:
    """A fibre run: where its output tree is (None for a run without a
    directory), how it ended, and its snapshots as arrays in angstrom and
    eV (snapshot i is the i-th snapshot file of this run, at full precision
    where the files have three decimals)."""

    def __init__(self, result, directory, fibre):
        self.directory = directory
        self.output = None if directory is None else os.path.join(directory, OUTPUT)
        self.fibre = fibre
        self.status = "interrupted" if result["stopped"] else "complete"
        self.iterations_done = result["iterations_done"]
        self.iterations_planned = result["iterations_planned"]
        #: (snapshots, 8): the rows of the energy table (columns ENERGY_COLUMNS).
        self.energies = result["energies"]
        self.moves = self.energies[:, 0].astype(np.int64)
        self.accepted = self.energies[:, 1].astype(np.int64)
        #: (snapshots, base pairs, 3): base-pair origins, base pair 0 first.
        self.bp_positions = result.get("bp_positions")
        #: (snapshots, nucleosomes, 3): nucleosome centres.
        self.centres = result.get("centres")
        #: (snapshots, flexible steps, 6): shift, slide, rise (angstrom), tilt, roll, twist (degrees).
        self.parameters = result.get("parameters")
        self.final_bp_positions = result.get("final_bp_positions")
        self.final_centres = result.get("final_centres")
        self.final_parameters = result.get("final_parameters")

    def energy(self, column):
        """One column of the energies by its name (ENERGY_COLUMNS)."""
        return self.energies[:, ENERGY_COLUMNS.index(column)]

    def __repr__(self):
        where = self.output if self.output is not None else "no directory"
        return (f"Run({self.status}, {self.iterations_done} of {self.iterations_planned} "
                f"iterations, {len(self.energies)} snapshots, {where})")


@contextlib.contextmanager
def _working_directory(path):
    """The programs read and write relative to the working directory."""
    earlier = os.getcwd()
    os.chdir(path)
    try:
        yield
    finally:
        os.chdir(earlier)


@contextlib.contextmanager
def _program_output(log):
    """The programs' standard output (the set-up and progress lines) appended
    to the file `log` for the time of a call; None leaves it where it is.
    The redirection is the process's: other threads' output goes there too."""
    if log is None:
        yield
        return
    sys.stdout.flush()
    os.makedirs(os.path.dirname(log), exist_ok=True)
    with open(log, "a") as f:
        saved = os.dup(1)
        os.dup2(f.fileno(), 1)
        try:
            yield
        finally:
            _core.flush_output()
            os.dup2(saved, 1)
            os.close(saved)


def _log_path(log):
    return None if log is None else os.path.abspath(os.fspath(log))


def _thousands(iterations):
    iterations = int(iterations)
    if iterations < 0 or iterations % 1000 != 0:
        raise ValueError(f"iterations: fibresim runs whole thousands of iterations, "
                         f"found {iterations}")
    return iterations // 1000


def _write_system_file(name, text):
    """A system file of the run directory; one of the same name with other
    content is the user's and stays."""
    if os.path.exists(name):
        with open(name) as f:
            if f.read() == text:
                return
        raise Error(f"{os.path.abspath(name)}: exists with other content; give another "
                    "directory")
    _write_whole(name, text)


def _write_whole(name, text):
    """Writes the file `name` under a temporary name beside it and renames it
    when complete, as the programs write theirs: it appears whole or not at
    all (an interrupted write left a part that a later call refused as the
    user's)."""
    temporary = os.path.join(os.path.dirname(name), f".{os.path.basename(name)}.{os.getpid()}.tmp")
    try:
        with open(temporary, "w") as f:
            f.write(text)
        os.replace(temporary, name)
    except BaseException:
        with contextlib.suppress(OSError):
            os.remove(temporary)
        raise


def _refuse_used_tree():
    record = os.path.join(OUTPUT, "run.json")
    if os.path.exists(record):
        try:
            with open(record) as f:
                program = json.load(f).get("program")
        except (OSError, ValueError):
            program = None
        if program == "fibresim":
            raise Error(f"{os.path.abspath(record)}: the directory holds a run; continue it "
                        "with chromatin_mc.continue_run, give another directory, or "
                        "overwrite=True to replace it")


# The seeds the programs take (MC_SEED, --seed).
MAX_SEED = 4294967295


def _whole(value, name, low, high=None):
    """`value` as an int from `low` to `high` (None: no upper bound). Raises
    Error naming `name` for anything else, before a run starts (the bindings
    would take a float's whole part, or fail on their signature)."""
    if (isinstance(value, bool) or not isinstance(value, numbers.Integral) or value < low
            or (high is not None and value > high)):
        bound = f"from {low}" + ("" if high is None else f" to {high}")
        raise Error(f"{name}: expected a whole number {bound} but found {value!r}")
    return int(value)


def _check_callback(callback):
    """Raises TypeError unless `callback` is None or callable: found at the
    first snapshot, it would stop a run that had begun."""
    if callback is not None and not callable(callback):
        raise TypeError(f"callback: expected a function or None, found {callback!r}")


def _run_fibresim(argv, seed, engine, every, callback, keep):
    return _core.fibresim([str(a) for a in argv], seed, engine or "", int(every), callback,
                          bool(keep))


def _finish(result, directory, fibre):
    run = Run(result, directory, fibre)
    if result["stopped"] and result["signal"] != 0:
        raise KeyboardInterrupt(
            f"the run stopped after {run.iterations_done} of {run.iterations_planned} "
            f"iterations, recorded as interrupted in {run.output}; "
            "chromatin_mc.continue_run completes it")
    return run


def setup(fibre, directory, start="equilibrium", start_seed=None, log=None, **conditions):
    """Sets `fibre` up in `directory` as fibreprep does: positions.dat and
    linker.dat, the start conf_fiber.dat ("equilibrium", or "thermal" drawn
    with `start_seed`) and the output tree output/. Conditions and options
    of fibreprep are keyword arguments (salt=0.05, temperature=300,
    generator="xoshiro256**", ...). Raises chromatin_mc.Error when fibreprep
    refuses the system or the start overlaps. `log`: as for simulate."""
    if start not in ("equilibrium", "thermal"):
        raise ValueError(f"start: expected 'equilibrium' or 'thermal', found {start!r}")
    _options.check_keywords(conditions, ["fibreprep"])
    os.makedirs(directory, exist_ok=True)
    with _program_output(_log_path(log)), _working_directory(directory):
        _prepare(fibre, start, start_seed, conditions)


def _prepare(fibre, start, start_seed, conditions):
    if fibre._array is None:
        _write_system_file(POSITIONS_FILE, fibre.positions_text())
        _write_system_file(LINKER_FILE, fibre.linker_text())
    chosen = dict(conditions)
    if start != "thermal":
        chosen.pop("generator", None)
    args = _options.command_options("fibreprep", chosen)
    if start == "thermal":
        args.append("--thermal-start")
        if start_seed is not None:
            args.append(f"--seed={_whole(start_seed, 'start_seed', 0, MAX_SEED)}")
    status, message = _core.fibreprep(["fibreprep", *args, *fibre._prep_arguments()])
    if status != 0:
        raise Error(message or f"fibreprep ended with status {status}")


def simulate(fibre, iterations, directory=None, *, seed=None, engine=None, start="equilibrium",
             start_seed=None, label="python", every=1, callback=None, keep_snapshots=True,
             log=None, **conditions):
    """Sets `fibre` up and runs fibresim on it for `iterations` (whole
    thousands), in `directory` (made if needed): the system files, the start
    and the output tree output/ there are those that fibreprep and fibresim
    write (fibreanalyze and fibresim --continue work on them); without a
    directory the run goes to a temporary one, removed afterwards.

    seed: of the run (default MC_SEED, else the process id); start
    "equilibrium" or "thermal" (drawn with start_seed, default `seed`);
    engine "fast" or "reference" (default FIBRESIM_ENGINE, else fast);
    conditions and options of the programs as keyword arguments (salt=0.05,
    temperature=300, generator="xoshiro256**", ...: keywords() lists them).
    callback(snapshot) is called every `every` snapshots with a dict
    (snapshot, move, accepted, energies, bp_positions, centres, parameters);
    returning False stops the run, recorded as interrupted and continuable,
    as does an exception, raised once the run has closed. Ctrl-C (SIGINT) or
    SIGTERM stops the run in the same way and raises KeyboardInterrupt.

    Returns a Run with the energies and snapshots as arrays (keep_snapshots
    False keeps the energies and the final state alone: every snapshot of a
    long run of a large fibre takes memory, and the files hold them). The
    programs' standard output goes to the file `log` when given (appended),
    else to the process's standard output. Raises chromatin_mc.Error for bad inputs
    or a start that overlaps, TypeError for an unknown keyword."""
    thousands = _thousands(iterations)
    if start not in ("equilibrium", "thermal"):
        raise ValueError(f"start: expected 'equilibrium' or 'thermal', found {start!r}")
    _options.check_keywords(conditions, ["fibreprep", "fibresim"])
    if seed is not None:
        seed = _whole(seed, "seed", 0, MAX_SEED)
    every = _whole(every, "every", 1)
    _check_callback(callback)
    if start_seed is None:
        start_seed = seed
    with contextlib.ExitStack() as stack:
        if directory is None:
            where = stack.enter_context(tempfile.TemporaryDirectory(prefix="chromatin_mc-"))
        else:
            os.makedirs(directory, exist_ok=True)
            where = directory
        with _program_output(_log_path(log)), _working_directory(where):
            if not conditions.get("overwrite"):
                _refuse_used_tree()
            _prepare(fibre, start, start_seed, conditions)
            argv = ["fibresim", *_options.command_options("fibresim", conditions),
                    POSITIONS_FILE, LINKER_FILE, thousands, label, OUTPUT]
            result = _run_fibresim(argv, seed, engine, every, callback, keep_snapshots)
        if result["status"] != 0 and not result["stopped"]:
            raise Error(result["message"] or f"fibresim ended with status {result['status']}")
        return _finish(result, directory, fibre)


def continue_run(directory, iterations=0, *, engine=None, every=1, callback=None,
                 keep_snapshots=True, log=None, **options):
    """Goes on with the run in `directory` (the run directory of simulate, or
    of fibreprep and fibresim) for `iterations` further iterations (whole
    thousands; 0: to the end of the planned run), as fibresim --continue
    does: the result equals one longer run. Returns a Run of the snapshots
    of the continuation; callback, Ctrl-C and log as in simulate."""
    thousands = _thousands(iterations)
    _options.check_keywords(options, ["fibresim"])
    every = _whole(every, "every", 1)
    _check_callback(callback)
    directory = os.fspath(directory)
    if os.path.basename(os.path.normpath(directory)) == OUTPUT and not os.path.isdir(
            os.path.join(directory, OUTPUT)):
        directory = os.path.dirname(os.path.normpath(directory)) or "."
    with _program_output(_log_path(log)), _working_directory(directory):
        argv = ["fibresim", "--continue", *_options.command_options("fibresim", options),
                OUTPUT, thousands]
        result = _run_fibresim(argv, None, engine, every, callback, keep_snapshots)
    if result["status"] != 0 and not result["stopped"]:
        raise Error(result["message"] or f"fibresim ended with status {result['status']}")
    return _finish(result, directory, None)
