"""chromatin_mc: Monte Carlo of chromatin fibres at base-pair-step
resolution, set up, run and analysed from Python with numpy arrays.

    import chromatin_mc as cmc
    fibre = cmc.regular_array(nrl=177, nucleosomes=12)
    run = cmc.simulate(fibre, 20000, "runs/nrl177", seed=1)
    chain = cmc.simulate_chain("GATTACA" * 8, 100000, seed=1)
    tree = cmc.analyze(run.directory)        # fibreanalyze's tables
    tree.summary

The runs are those of the programs fibreprep and fibresim, made by the same
library in this process: a run directory written by simulate holds what the
programs write (fibreanalyze and fibresim --continue work on it). See
docs/python.md.
"""

import os as _os

from . import _core
from ._location import DATA as _DATA

# The data installed with the module (the build tree's when it is run from there),
# found through the links to the package.
_core.set_installed_data(
    _os.path.normpath(_os.path.join(_os.path.dirname(_os.path.realpath(__file__)), _DATA)))

from ._analysis import (HELICAL_STEP_COLUMNS, LOCAL_STEP_COLUMNS, PAIR_COLUMNS,  # noqa: E402
                        HelixParameters, helix_parameters, observables)
from ._chain import ChainRun, simulate_chain  # noqa: E402
from ._options import keywords as _keywords  # noqa: E402
from ._results import OutputTree, Table, analyze, read_run, read_tsv, read_xyz  # noqa: E402
from ._system import (ENERGY_COLUMNS, Error, Fibre, Run, continue_run, regular_array,  # noqa: E402
                      setup, simulate)

__version__ = _core.version


def keywords(program="fibresim"):
    """The conditions and options that simulate passes on to `program`
    ("fibreprep" or "fibresim"; simulate_chain: "chainsim") as keyword
    arguments, with their help."""
    return _keywords(program)


def data_directory():
    """(path, what chose it) of the model data the runs read."""
    return _core.data_directory()


__all__ = ["ChainRun", "ENERGY_COLUMNS", "Error", "Fibre", "HELICAL_STEP_COLUMNS", "HelixParameters",
           "LOCAL_STEP_COLUMNS", "OutputTree", "PAIR_COLUMNS", "Run", "Table", "analyze",
           "continue_run", "data_directory", "helix_parameters", "keywords", "observables",
           "read_run", "read_tsv", "read_xyz", "regular_array", "setup", "simulate",
           "simulate_chain"]
