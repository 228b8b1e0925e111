"""Bare chains through the module: chainsim's tree by construction, the
arrays against its tables, equipartition of the elastic energy, and a stop."""

import json

import numpy as np
import pytest

import chromatin_mc as cmc
from conftest import assert_same_tree, run_program

K_B = 0.0019872041  # kcal/(mol K)
SEQUENCE = "GATTACACGCGTATATGCCGATCGATTACACGGTACCATGGTACAGTCGATGCAT"  # 56 bases


@pytest.mark.parametrize("options, keywords", [
    ([], {}),
    (["--force", 5, "--sample-every", 2000], {"force": 5.0, "every": 2000}),
])
def test_the_same_seed_writes_the_tree_of_chainsim(tmp_path, options, keywords):
    python = tmp_path / "python"
    run = cmc.simulate_chain(SEQUENCE, 20000, python, seed=4, **keywords)
    shell = tmp_path / "shell"
    shell.mkdir()
    for name in ("my_seq_56mer.dat", "conf.dat"):
        (shell / name).write_bytes((python / name).read_bytes())
    for d in ("output_tables_helpar", "output_dnaflex", "output_velmora"):
        (shell / d).mkdir()
    run_program("chainsim", ["--moves", 20000, *options], shell, env={"MC_SEED": "4"})
    assert_same_tree(shell, python)
    assert json.loads((python / "run.json").read_text())["seed"] == 4

    # The final parameters are those of the tables (six decimals).
    for i, name in enumerate(("shif", "slid", "rise", "tilt", "roll", "twis")):
        table = np.loadtxt(python / "output_tables_helpar" / f"table_all_{name}.dat")
        np.testing.assert_allclose(run.final_parameters[:, i], table, rtol=0, atol=5e-7)
    assert run.structure is not None and run.moves[-1] == 20000
    if keywords:
        # The extension series: from the start and after every piece.
        assert run.extension.shape == (len(run.moves) + 1, 4)
        np.testing.assert_array_equal(run.extension[1:, 0], run.moves)


@pytest.mark.parametrize("temperature", [298.0, 350.0])
def test_the_elastic_energy_is_three_kt_per_step(temperature):
    # Six quadratic degrees of freedom per step: <E> = 3 n k_B T, and the
    # variance of E is 3 n (k_B T)^2 (uncorrelated pieces of 1000 moves taken
    # after the first fifty).
    steps = len(SEQUENCE) - 1
    run = cmc.simulate_chain(SEQUENCE, 300000, seed=11, every=1000, temperature=temperature)
    kept = run.energies[50:]
    expected = 3 * steps * K_B * temperature
    se = np.sqrt(3 * steps) * K_B * temperature / np.sqrt(len(kept))
    assert abs(kept.mean() - expected) < 4 * se * 1.5  # 1.5: what correlation is left


def test_a_chain_stopped_by_its_callback_writes_nothing(tmp_path):
    run = cmc.simulate_chain(SEQUENCE, 50000, tmp_path, seed=1, every=1000,
                             callback=lambda piece: piece["moves"] < 3000)
    assert run.status == "interrupted" and run.moves_done == 3000
    assert run.structure is None
    assert len(run.energies) == 3
    for output in ("output_velmora/structure_000000.pdb", "run.json",
                   "output_tables_helpar/table_all_shif.dat"):
        assert not (tmp_path / output).exists(), output


def test_a_start_of_the_wrong_shape_is_refused(tmp_path):
    with pytest.raises(ValueError, match="start"):
        cmc.simulate_chain(SEQUENCE, 1000, tmp_path, start=np.zeros((10, 5)))
    with pytest.raises(cmc.Error, match="conf.dat"):
        cmc.simulate_chain(SEQUENCE, 1000, tmp_path, start=np.zeros((10, 6)))
