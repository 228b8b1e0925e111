"""Output trees read back: the run record, the energy table, the snapshots
and the tables of fibreanalyze, as numpy arrays (tables as pandas
DataFrames when python3-pandas is installed)."""

import glob
import json
import os
import re

import numpy as np

from . import _core
from ._system import ENERGY_COLUMNS, OUTPUT

try:
    import pandas as _pandas
except ImportError:  # pandas is optional
    _pandas = None


class Table(dict):
    """Columns by name, each a numpy array, in the order of the file (what
    a table is without pandas)."""

    @property
    def columns(self):
        return list(self.keys())

    def __len__(self):
        """The rows, as len() of a DataFrame."""
        return len(next(iter(self.values()))) if dict.__len__(self) else 0


def _output_root(directory):
    """The output tree: `directory` itself, or its output/ (a run directory)."""
    directory = os.fspath(directory)
    if os.path.exists(os.path.join(directory, "run.json")) or os.path.isdir(
            os.path.join(directory, "output_velmora")):
        return directory
    inner = os.path.join(directory, OUTPUT)
    if os.path.isdir(inner):
        return inner
    raise _core.Error(f"{directory}: not an output tree (no run.json, no output_velmora/) "
                      f"and no {OUTPUT}/ in it")


def _table(columns, values, pandas):
    values = np.asarray(values, dtype=float).reshape(-1, len(columns))
    use_pandas = _pandas is not None if pandas is None else pandas
    if use_pandas:
        if _pandas is None:
            raise ImportError("pandas=True: python3-pandas is not installed")
        return _pandas.DataFrame(values, columns=columns)
    return Table((c, values[:, i]) for i, c in enumerate(columns))


def read_tsv(path, pandas=None):
    """A table of fibreanalyze (a header line of names, tab-separated
    numbers; 'nan' where a value could not be formed); text columns are
    kept as text."""
    with open(path) as f:
        header = f.readline().rstrip("\n").split("\t")
        rows = [line.rstrip("\n").split("\t") for line in f if line.strip()]
    numeric = []
    for i in range(len(header)):
        try:
            numeric.append(np.array([float(r[i]) for r in rows], dtype=float))
        except ValueError:
            numeric.append(np.array([r[i] for r in rows], dtype=object))
    use_pandas = _pandas is not None if pandas is None else pandas
    if use_pandas:
        if _pandas is None:
            raise ImportError("pandas=True: python3-pandas is not installed")
        return _pandas.DataFrame({h: c for h, c in zip(header, numeric)})
    return Table(zip(header, numeric))


def read_xyz(path):
    """The points of an XYZ snapshot file, (n, 3) in angstrom."""
    with open(path) as f:
        count = int(f.readline())
        f.readline()
        points = np.loadtxt(f, usecols=(1, 2, 3), ndmin=2)
    if len(points) != count:
        raise _core.Error(f"{path}: {len(points)} points where the file announces {count}")
    return points


class OutputTree:
    """The output tree of a fibre run (or of its set-up) read back."""

    def __init__(self, directory, pandas=None):
        self.root = _output_root(directory)
        self._pandas = pandas

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    @property
    def record(self):
        """run.json as a dict."""
        with open(self.path("run.json")) as f:
            return json.load(f)

    @property
    def status(self):
        return self.record.get("status")

    @property
    def positions(self):
        """The nucleosome positions of the run."""
        return np.array(_core.run_positions(self.root), dtype=int)

    @property
    def energies(self):
        """The energy table (columns of ENERGY_COLUMNS, eV), (snapshots, 8)."""
        path = self.path("output_velmora", "energies_000000.dat")
        values = np.loadtxt(path, skiprows=1, ndmin=2)
        return _table(ENERGY_COLUMNS, values.reshape(-1, len(ENERGY_COLUMNS)), self._pandas)

    def snapshot_numbers(self):
        """The numbers of the snapshots whose base-pair files are there, in order."""
        numbers = []
        for path in glob.glob(self.path("output_cart", "cart_000000_*.xyz")):
            match = re.search(r"cart_000000_(\d{6,})\.xyz$", path)
            if match:
                numbers.append(int(match.group(1)))
        return sorted(numbers)

    def snapshot(self, number):
        """(base-pair origins (n, 3) with base pair 0 first, nucleosome centres (N, 3))."""
        return (read_xyz(self.path("output_cart", f"cart_000000_{number:06d}.xyz")),
                read_xyz(self.path("output_nucl", f"nucl_000000_{number:06d}.xyz")))

    def snapshots(self):
        """Every snapshot: base-pair origins (snapshots, n, 3) and centres
        (snapshots, N, 3), angstrom."""
        shots = [self.snapshot(n) for n in self.snapshot_numbers()]
        if not shots:
            return np.zeros((0, 0, 3)), np.zeros((0, 0, 3))
        return np.stack([s[0] for s in shots]), np.stack([s[1] for s in shots])

    def final(self):
        """The final state: base-pair origins and centres (angstrom)."""
        return (read_xyz(self.path("output_cart", "cart_000000.xyz")),
                read_xyz(self.path("output_nucl", "nucl_000000.xyz")))

    def _analysis(self, name):
        path = self.path("analysis", name)
        if not os.path.exists(path):
            raise _core.Error(f"{path}: not there; analyse the run first "
                              "(chromatin_mc.analyze or fibreanalyze)")
        return read_tsv(path, self._pandas)

    @property
    def observables(self):
        """analysis/observables.tsv: every observable per snapshot."""
        return self._analysis("observables.tsv")

    @property
    def summary(self):
        """analysis/summary.tsv: mean, sd, se, tau, n_eff, n and the cut per observable."""
        return self._analysis("summary.tsv")

    @property
    def frames(self):
        """analysis/frames.tsv: the frame of every nucleosome of the final state."""
        return self._analysis("frames.tsv")

    @property
    def contacts(self):
        """analysis/contacts.tsv as an (N, N) array of contact frequencies."""
        table = self._analysis("contacts.tsv")
        columns = list(table.columns)[1:]
        return np.column_stack([np.asarray(table[c], dtype=float) for c in columns])

    def __repr__(self):
        return f"OutputTree({self.root!r})"


def read_run(directory, pandas=None):
    """The output tree `directory` (or the output/ of a run directory) read
    back; tables as DataFrames when pandas is installed (pandas=False:
    dicts of arrays)."""
    return OutputTree(directory, pandas)


def analyze(directory, pandas=None):
    """Analyses the run in `directory` as fibreanalyze does (writing its
    tables) and returns the tree read back. Warnings of the analysis are
    given as Python warnings."""
    import warnings
    tree = OutputTree(directory, pandas)
    for message in _core.analyze(tree.root):
        warnings.warn(message, stacklevel=2)
    return tree
