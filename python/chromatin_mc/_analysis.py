"""Observables of a fibre state given as arrays, and the parameters of a
double-helix structure."""

import os
import tempfile

import numpy as np

from . import _core

# The base-pair and step columns of the analysis of a structure.
PAIR_COLUMNS = ("shear", "stretch", "stagger", "buckle", "propeller", "opening")
LOCAL_STEP_COLUMNS = ("shift", "slide", "rise", "tilt", "roll", "twist")
HELICAL_STEP_COLUMNS = ("x_displacement", "y_displacement", "helical_rise", "inclination",
                        "tip", "helical_twist")


def observables(bp_positions, centres, positions):
    """The observables of one fibre state (those of fibreanalyze's
    observables.tsv): `bp_positions` (n, 3) every base-pair origin with base
    pair 0 first, `centres` (N, 3) the nucleosome centres (angstrom),
    `positions` the nucleosome positions of the fibre. Returns a dict of
    floats (sed_coeff and sed_coeff_dna in Svedberg, lengths in angstrom,
    entry_exit_angle in degrees) and "frames" (N, 3, 3): the centre, disc
    axis and dyad of each nucleosome. Raises chromatin_mc.Error for arrays
    that do not fit the positions."""
    return _core.observables(np.asarray(bp_positions, dtype=float),
                             np.asarray(centres, dtype=float),
                             [int(p) for p in positions])


class HelixParameters:
    """The parameters of a double-helix structure as helixanalyze measures
    them (angstrom and degrees, two decimals as in its files)."""

    def __init__(self, pairs, base_pair, local_steps, helical_steps):
        #: the base pairs of strand I and II, "G-C", ...
        self.pairs = pairs
        #: (pairs, 6): PAIR_COLUMNS of every base pair.
        self.base_pair = base_pair
        #: (pairs - 1, 6): LOCAL_STEP_COLUMNS of every step (pair i to i + 1).
        self.local_steps = local_steps
        #: (pairs - 1, 6): HELICAL_STEP_COLUMNS of every step.
        self.helical_steps = helical_steps

    def __repr__(self):
        return f"HelixParameters({len(self.pairs)} base pairs)"


def _read_parameter_file(path):
    with open(path) as f:
        count = int(f.readline().split()[0])
        f.readline()
        names, rows = [], []
        for line in f:
            fields = line.split()
            if len(fields) != 13:
                continue
            names.append(fields[0])
            rows.append([float(v) for v in fields[1:]])
    values = np.array(rows, dtype=float).reshape(-1, 12)
    if len(values) != count:
        raise _core.Error(f"{path}: {len(values)} base pairs where it announces {count}")
    return names, values


def helix_parameters(structure_file, chains=None):
    """Analyses a double-helix structure (a PDB file or a six-field atom
    file) as helixanalyze does and returns its base-pair, local step and
    helical step parameters as arrays. `chains` names the PDB chains of
    strand I and strand II ("A,B"; default: the file's two nucleic-acid
    chains in file order). Raises chromatin_mc.Error for a structure the
    analysis refuses."""
    structure_file = os.path.abspath(os.fspath(structure_file))
    with tempfile.TemporaryDirectory(prefix="chromatin_mc-helix-") as where:
        base = os.path.join(where, "helix")
        _core.helix_analysis(structure_file, base, chains or "")
        pairs, local = _read_parameter_file(base + ".volk")
        _pairs, helical = _read_parameter_file(base + ".tirn")
    return HelixParameters(pairs, local[:, :6], local[1:, 6:], helical[1:, 6:])
