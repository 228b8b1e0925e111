"""Bare DNA chains: chainsim in-process."""

import contextlib
import os
import tempfile

import numpy as np

from . import _core, _options
from ._system import (MAX_SEED, Error, _check_callback, _log_path, _program_output, _whole,
                      _working_directory, _write_whole)

# The names chainsim reads and writes in its working directory.
SEQUENCE_FILE = "my_seq_56mer.dat"
START_FILE = "conf.dat"
OUTPUT_DIRS = ("output_tables_helpar", "output_dnaflex", "output_velmora")
STRUCTURE_FILE = os.path.join("output_velmora", "structure_000000.pdb")


class ChainRun:
    """A bare-chain run: the chain after every `every` moves as arrays
    (energies in kcal/mol; step parameters shift, slide, rise in angstrom,
    tilt, roll, twist in degrees, one row per step) and, for a complete run
    with a directory, the all-atom model it wrote."""

    def __init__(self, result, directory):
        self.directory = directory
        self.status = "interrupted" if result["stopped"] else "complete"
        self.moves_done = result["moves_done"]
        #: (pieces,): the moves made at each piece.
        self.moves = result["moves"].astype(np.int64)
        #: (pieces,): the elastic energy of the chain there, kcal/mol.
        self.energies = result["energies"]
        #: (pieces, steps, 6): the step parameters there.
        self.parameters = result["parameters"]
        self.final_parameters = self.parameters[-1] if len(self.parameters) else None
        self.structure = (None if directory is None or self.status != "complete"
                          else os.path.join(directory, STRUCTURE_FILE))
        #: under a force: (samples, 4) of output_tables_helpar/extension.tsv, the
        #: moves and the end-to-end vector (angstrom; z, the extension, along the
        #: force) from the start and every `every` moves; else None.
        self.extension = result.get("extension")

    def __repr__(self):
        return f"ChainRun({self.status}, {self.moves_done} moves, {len(self.moves)} pieces)"


def _write_start(start):
    start = np.asarray(start, dtype=float)
    if start.ndim != 2 or start.shape[1] != 6:
        raise ValueError("start: expected an array of shape (steps, 6)")
    _write_whole(START_FILE,
                 "".join(" ".join(repr(float(v)) for v in row) + "\n" for row in start))


def simulate_chain(sequence, moves=100000, directory=None, *, seed=None, start=None, every=None,
                   callback=None, log=None, **conditions):
    """Runs chainsim on the bare chain of `sequence` (A, C, G, T) for `moves`
    moves in `directory` (made if needed; without one, a temporary one
    removed afterwards), which then holds what chainsim reads and writes:
    my_seq_56mer.dat, conf.dat (the start: the equilibrium of the model, or
    `start`, an array (steps, 6)), output_dnaflex/, output_tables_helpar/ and
    output_velmora/structure_000000.pdb, the all-atom model of the final chain.

    seed: of the run (default MC_SEED, else the time); conditions of chainsim
    as keyword arguments (temperature=310, elastic_divisor=1, generator=...).
    The chain is kept every `every` moves (default: a hundredth of the run,
    at least 1000) and given to callback(piece), a dict (moves, energy,
    parameters); returning False stops the run, as Ctrl-C does (which raises
    KeyboardInterrupt): a stopped chain writes no outputs, its run.json
    included (earlier ones stay as they were), and returns the pieces made.
    `log`: a file for chainsim's standard output, as in simulate.
    Raises chromatin_mc.Error for bad inputs."""
    moves = int(moves)
    if moves < 0:
        raise ValueError(f"moves: expected 0 or more, found {moves}")
    if every is None:
        every = max(1000, moves // 100)
    _options.check_keywords(conditions, ["chainsim"])
    if seed is not None:
        seed = _whole(seed, "seed", 0, MAX_SEED)
    every = _whole(every, "every", 1)
    _check_callback(callback)
    sequence = "".join(str(sequence).split())
    with contextlib.ExitStack() as stack:
        if directory is None:
            where = stack.enter_context(tempfile.TemporaryDirectory(prefix="chromatin_mc-"))
        else:
            os.makedirs(directory, exist_ok=True)
            where = directory
        with _program_output(_log_path(log)), _working_directory(where):
            _write_whole(SEQUENCE_FILE, sequence + "\n")
            if start is None:
                _core.chain_equilibrium(SEQUENCE_FILE, START_FILE)
            else:
                _write_start(start)
            for d in OUTPUT_DIRS:
                os.makedirs(d, exist_ok=True)
            argv = ["chainsim", f"--moves={moves}",
                    *_options.command_options("chainsim", conditions)]
            if conditions.get("force") is not None:
                # Under a force the pieces are the blocks between two samples
                # of the extension (output_tables_helpar/extension.tsv).
                argv.append(f"--sample-every={int(every)}")
            result = _core.chainsim(argv, seed, int(every), callback)
            series = os.path.join("output_tables_helpar", "extension.tsv")
            if conditions.get("force") is not None and not result["stopped"]:
                result["extension"] = np.loadtxt(series, skiprows=1, ndmin=2)
        if result["status"] != 0:
            raise Error(f"chainsim ended with status {result['status']}")
        run = ChainRun(result, directory)
        if result["stopped"] and result["signal"] != 0:
            raise KeyboardInterrupt(f"the chain stopped after {run.moves_done} of {moves} moves")
        return run
