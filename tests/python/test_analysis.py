"""Analysis through the module: the observables of arrays against
fibreanalyze's, their invariance under rigid motions, the tables read back
with and without pandas, and the parameters of a rebuilt double helix."""

import math
import subprocess

import numpy as np
import pytest

import chromatin_mc as cmc
from conftest import program

OBSERVABLES = ("sed_coeff", "sed_coeff_dna", "rg_nucl", "rg_dna", "end_to_end", "d_nn1",
               "d_nn2", "stacked_fraction", "linear_density", "entry_exit_angle")


@pytest.fixture(scope="module")
def analysed(tmp_path_factory):
    """A short thermal run of five nucleosomes, analysed."""
    where = tmp_path_factory.mktemp("analysed")
    cmc.simulate(cmc.regular_array(172, 5, linker_seed=3), 4000, where, seed=9, start="thermal")
    return cmc.analyze(where, pandas=False)


def test_the_observables_of_arrays_are_those_of_fibreanalyze(analysed):
    table = analysed.observables
    for number in analysed.snapshot_numbers():
        bp, centres = analysed.snapshot(number)
        measured = cmc.observables(bp, centres, analysed.positions)
        row = list(table["snapshot"]).index(number)
        for name in OBSERVABLES:
            np.testing.assert_allclose(measured[name], table[name][row], rtol=1e-8, atol=1e-8,
                                       err_msg=name)


def test_observables_do_not_change_under_a_rigid_motion(analysed):
    bp, centres = analysed.final()
    before = cmc.observables(bp, centres, analysed.positions)
    # A rotation about an oblique axis and a shift.
    axis = np.array([1.0, -2.0, 0.5]) / math.sqrt(5.25)
    angle = 1.1
    k = np.array([[0, -axis[2], axis[1]], [axis[2], 0, -axis[0]], [-axis[1], axis[0], 0]])
    rotation = np.eye(3) + math.sin(angle) * k + (1 - math.cos(angle)) * k @ k
    shift = np.array([300.0, -50.0, 12.5])
    after = cmc.observables(bp @ rotation.T + shift, centres @ rotation.T + shift,
                            analysed.positions)
    for name in OBSERVABLES:
        assert after[name] == pytest.approx(before[name], rel=1e-9, abs=1e-9), name
    # The frames turn with the fibre: centre shifted and turned, axis and dyad turned.
    np.testing.assert_allclose(after["frames"][:, 0], before["frames"][:, 0] @ rotation.T + shift,
                               atol=1e-8)
    np.testing.assert_allclose(after["frames"][:, 1:], before["frames"][:, 1:] @ rotation.T,
                               atol=1e-8)


def test_observables_refuse_arrays_that_do_not_fit(analysed):
    bp, centres = analysed.final()
    with pytest.raises(cmc.Error, match="centres"):
        cmc.observables(bp, centres[:-1], analysed.positions)
    with pytest.raises(cmc.Error, match="bp_positions"):
        cmc.observables(bp[:100], centres, analysed.positions)
    with pytest.raises(cmc.Error, match="shape"):
        cmc.observables(bp[:, :2], centres, analysed.positions)


def test_tables_read_with_and_without_pandas_agree(analysed):
    pandas = pytest.importorskip("pandas", reason="needs python3-pandas")
    frame = cmc.read_run(analysed.root, pandas=True).summary
    assert isinstance(frame, pandas.DataFrame)
    plain = analysed.summary
    assert list(frame.columns) == plain.columns
    np.testing.assert_array_equal(frame["mean"].to_numpy(), plain["mean"])
    assert list(frame["observable"]) == list(plain["observable"])
    assert analysed.contacts.shape == (5, 5)


def test_the_parameters_of_a_rebuilt_helix_are_those_it_was_built_from(tmp_path):
    # helixrebuild's dialogue: GATCGATCGA three times over as a regular helix
    # with its standard steps (rise 3.38 angstrom, twist 36 degrees).
    answers = "1\n1\n2\n2\nGATCGATCGA\n3\nseq.dat\nhelix.pdb\n1\nN\n"
    subprocess.run([program("helixrebuild")], input=answers, text=True, cwd=tmp_path,
                   capture_output=True, check=True)
    helix = cmc.helix_parameters(tmp_path / "helix.pdb")
    assert helix.pairs[:4] == ["G-C", "A-T", "T-A", "C-G"]
    assert helix.base_pair.shape == (30, 6) and helix.local_steps.shape == (29, 6)
    rise = cmc.LOCAL_STEP_COLUMNS.index("rise")
    twist = cmc.LOCAL_STEP_COLUMNS.index("twist")
    np.testing.assert_allclose(helix.local_steps[:, rise], 3.38, atol=0.011)
    np.testing.assert_allclose(helix.local_steps[:, twist], 36.0, atol=0.011)
    np.testing.assert_allclose(helix.helical_steps[:, cmc.HELICAL_STEP_COLUMNS.index(
        "helical_twist")], 36.0, atol=0.011)
    with pytest.raises(cmc.Error):
        cmc.helix_parameters(tmp_path / "seq.dat")
