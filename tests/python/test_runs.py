"""Runs through the module: the tree of fibreprep and fibresim by
construction, arrays equal to the files, the callback, a stop and its
continuation."""

import glob
import json
import os

import numpy as np
import pytest

import chromatin_mc as cmc
from conftest import assert_same_tree, run_program

# The files hold three decimals: a value and its file entry differ by half a unit of the last.
FILE_ROUNDING = 5e-4 + 1e-9


@pytest.mark.parametrize("start, engine", [("equilibrium", "fast"), ("thermal", "reference")])
def test_the_same_seed_writes_the_tree_of_the_programs(tmp_path, start, engine):
    # The programs, from the shell.
    shell = tmp_path / "shell"
    shell.mkdir()
    prep = ["--nrl", 177, "--nucleosomes", 4, "--linker-seed", 5]
    if start == "thermal":
        prep += ["--thermal-start", "--seed", 11]
    run_program("fibreprep", [*prep, "output"], shell)
    run_program("fibresim", ["positions.dat", "linker.dat", 2, "lab", "output"], shell,
                env={"MC_SEED": "7", "FIBRESIM_ENGINE": engine})

    # The module, with the same seeds.
    fibre = cmc.regular_array(177, 4, linker_seed=5)
    run = cmc.simulate(fibre, 2000, tmp_path / "python", seed=7, start=start, start_seed=11,
                       engine=engine, label="lab")
    assert_same_tree(shell, tmp_path / "python")
    shell_record = json.loads((shell / "output" / "run.json").read_text())
    record = json.loads((tmp_path / "python" / "output" / "run.json").read_text())
    for key in ("seed", "engine", "inputs", "status", "iterations_done", "model", "setup"):
        if key == "setup":
            assert record[key]["regular_array"] == shell_record[key]["regular_array"]
        elif key == "inputs":
            assert [i["sha256"] for i in record[key]] == [i["sha256"] for i in shell_record[key]]
        else:
            assert record[key] == shell_record[key], key
    assert record["seed_from"] == "seed argument"
    assert run.status == "complete" and run.iterations_done == 2000


def test_the_arrays_equal_the_files(tmp_path):
    # A fibre of one's own, from its positions and linker.
    array = cmc.regular_array(177, 3)
    run = cmc.simulate(cmc.Fibre(array.positions, array.linker), 3000, tmp_path, seed=2)
    tree = cmc.read_run(tmp_path, pandas=False)
    energies = tree.energies
    assert run.energies.shape == (len(energies), 8)
    for i, column in enumerate(cmc.ENERGY_COLUMNS):
        np.testing.assert_allclose(run.energies[:, i], energies[column], rtol=0, atol=FILE_ROUNDING)
    bp, centres = tree.snapshots()
    assert tree.snapshot_numbers() == list(range(len(run.energies)))
    np.testing.assert_allclose(run.bp_positions, bp, rtol=0, atol=FILE_ROUNDING)
    np.testing.assert_allclose(run.centres, centres, rtol=0, atol=FILE_ROUNDING)
    final_bp, final_centres = tree.final()
    np.testing.assert_allclose(run.final_bp_positions, final_bp, rtol=0, atol=FILE_ROUNDING)
    np.testing.assert_allclose(run.final_centres, final_centres, rtol=0, atol=FILE_ROUNDING)
    steps = np.loadtxt(tmp_path / "output" / "output_dnaflex" / "helpars_000000.dat")
    np.testing.assert_allclose(run.final_parameters, steps, rtol=0, atol=FILE_ROUNDING)
    # The snapshots' parameters rebuild their positions: the last snapshot's
    # parameters are those of its file.
    last = np.loadtxt(tmp_path / "output" / "output_dnaflex" /
                      f"helpars_000000_{len(run.energies) - 1:06d}.dat")
    np.testing.assert_allclose(run.parameters[-1], last, rtol=0, atol=FILE_ROUNDING)


def test_a_run_stopped_by_its_callback_continues_as_one_longer_run(tmp_path):
    fibre = cmc.regular_array(177, 3, linker_seed=2)
    whole = cmc.simulate(fibre, 4000, tmp_path / "whole", seed=4)

    seen = []

    def stop_after_two(snapshot):
        seen.append(snapshot["snapshot"])
        return len(seen) < 2

    stopped = cmc.simulate(fibre, 4000, tmp_path / "parts", seed=4, callback=stop_after_two)
    assert seen == [0, 1]
    assert stopped.status == "interrupted" and stopped.iterations_done < 4000
    record = cmc.read_run(tmp_path / "parts").record
    assert record["status"] == "interrupted"
    assert record["iterations_done"] == stopped.iterations_done

    # Continued by the program: the tree of the uninterrupted run.
    run_program("fibresim", ["--continue", "output", 0], tmp_path / "parts")
    assert_same_tree(tmp_path / "whole", tmp_path / "parts")
    np.testing.assert_array_equal(whole.energies[:2], stopped.energies)


def test_continue_run_goes_on_with_a_run_and_every_picks_the_callbacks(tmp_path):
    fibre = cmc.regular_array(177, 3, linker_seed=2)
    whole = cmc.simulate(fibre, 4000, tmp_path / "whole", seed=4)
    first = cmc.simulate(fibre, 2000, tmp_path / "parts", seed=4)
    seen = []
    rest = cmc.continue_run(tmp_path / "parts", 2000, every=2,
                            callback=lambda s: seen.append(s["snapshot"]))
    assert rest.status == "complete"
    assert_same_tree(tmp_path / "whole", tmp_path / "parts")
    shots = len(first.energies)
    np.testing.assert_array_equal(np.vstack([first.energies, rest.energies]), whole.energies)
    assert seen == [s for s in range(shots, len(whole.energies)) if (s - shots + 1) % 2 == 0]


def test_an_exception_in_the_callback_stops_the_run_and_is_raised(tmp_path):
    def fail(_snapshot):
        raise ValueError("enough")

    with pytest.raises(ValueError, match="enough"):
        cmc.simulate(cmc.regular_array(177, 3), 4000, tmp_path, seed=1, callback=fail)
    record = cmc.read_run(tmp_path).record
    assert record["status"] == "interrupted"
    run_program("fibresim", ["--continue", "output", 0], tmp_path)
    assert cmc.read_run(tmp_path).record["status"] == "complete"


def test_a_run_without_a_directory_leaves_nothing(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    run = cmc.simulate(cmc.regular_array(177, 2), 1000, seed=1, keep_snapshots=False)
    assert run.output is None and run.bp_positions is None and len(run.energies) >= 1
    assert os.listdir(tmp_path) == []


@pytest.mark.parametrize("call, error, message", [
    (lambda d: cmc.simulate(cmc.regular_array(177, 2), 1500, d), ValueError, "whole thousands"),
    (lambda d: cmc.simulate(cmc.regular_array(177, 2), 1000, d, sallt=0.1), TypeError, "sallt"),
    (lambda d: cmc.simulate(cmc.regular_array(177, 2), 1000, d, engine="quick"), cmc.Error,
     "engine"),
    (lambda d: cmc.simulate(cmc.regular_array(177, 2), 1000, d, salt=9.0), cmc.Error, "--salt"),
    (lambda d: cmc.simulate(cmc.Fibre([1, 40], "ACGT" * 30), 1000, d), cmc.Error,
     "positions.dat"),
    # Seeds and intervals the bindings would have cut to an int or failed on.
    (lambda d: cmc.simulate(cmc.regular_array(177, 2), 1000, d, seed=-1), cmc.Error,
     "seed: expected a whole number from 0 to 4294967295 but found -1"),
    (lambda d: cmc.simulate(cmc.regular_array(177, 2), 1000, d, seed=2**32), cmc.Error, "seed"),
    (lambda d: cmc.simulate(cmc.regular_array(177, 2), 1000, d, seed=1.5), cmc.Error, "seed"),
    (lambda d: cmc.simulate(cmc.regular_array(177, 2), 1000, d, seed=1, every=1.5), cmc.Error,
     "every: expected a whole number from 1 but found 1.5"),
    (lambda d: cmc.simulate(cmc.regular_array(177, 2), 1000, d, start="thermal", start_seed=-2),
     cmc.Error, "start_seed"),
    (lambda d: cmc.simulate_chain("ACGT" * 5, 100, d, seed=-1), cmc.Error, "seed"),
    # Found at the first snapshot, a callback that cannot be called stopped the run begun.
    (lambda d: cmc.simulate(cmc.regular_array(177, 2), 1000, d, seed=1, callback=5), TypeError,
     "callback: expected a function or None, found 5"),
    (lambda d: cmc.simulate_chain("ACGT" * 5, 100, d, callback="x"), TypeError, "callback"),
    (lambda d: cmc.regular_array(140, 3), cmc.Error, "--nrl"),
    (lambda d: cmc.regular_array(177, 3, linker_seed=2, unit="ACGT"), cmc.Error, "--unit"),
])
def test_bad_arguments_are_refused_naming_them(tmp_path, monkeypatch, call, error, message):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "run").mkdir()
    with pytest.raises(error, match=message):
        call(tmp_path / "run")
    assert os.getcwd() == str(tmp_path)
    if any(word in message for word in ("seed", "every", "callback")):
        assert os.listdir(tmp_path / "run") == [], "refused before anything was written"


def test_a_system_file_appears_whole_or_not_at_all(tmp_path, monkeypatch):
    # A write stopped before its end leaves no positions.dat, which a second
    # call in the directory would refuse as the user's ("exists with other content").
    fibre = cmc.Fibre([20, 50], "ACGT" * 20)
    renames = []

    def stopped(source, target):
        renames.append(target)
        raise KeyboardInterrupt

    monkeypatch.setattr(os, "replace", stopped)
    with pytest.raises(KeyboardInterrupt):
        cmc.setup(fibre, tmp_path / "run")
    assert renames == ["positions.dat"]
    assert os.listdir(tmp_path / "run") == []
    monkeypatch.undo()
    cmc.setup(fibre, tmp_path / "run", log=tmp_path / "log")
    with open(tmp_path / "run" / "positions.dat") as f:
        assert f.read() == "20 50\n"


def test_the_programs_output_goes_to_the_log(tmp_path, capfd):
    cmc.simulate(cmc.regular_array(177, 2), 1000, tmp_path / "run", seed=1,
                 log=tmp_path / "run.log")
    out, _err = capfd.readouterr()
    assert "psi 0 start_sim 1" not in out
    log = (tmp_path / "run.log").read_text()
    assert "the starting fibre is clear of overlaps" in log and "seed 1\n" in log
    assert "psi 0 start_sim 1" in log


def test_a_directory_that_holds_a_run_is_refused_or_replaced(tmp_path):
    first = cmc.simulate(cmc.regular_array(177, 2), 3000, tmp_path, seed=1)
    with pytest.raises(cmc.Error, match="holds a run"):
        cmc.simulate(cmc.regular_array(177, 2), 1000, tmp_path, seed=1)
    # overwrite=True: the new run's snapshots alone.
    run = cmc.simulate(cmc.regular_array(177, 2), 1000, tmp_path, seed=1, overwrite=True)
    numbered = glob.glob(os.path.join(tmp_path, "output", "output_pos", "pos_000000_*.gro"))
    assert len(numbered) == len(run.energies) < len(first.energies)


def test_conditions_reach_the_run_record(tmp_path):
    cmc.simulate(cmc.regular_array(177, 2), 1000, tmp_path, seed=1, salt=0.05, temperature=310)
    model = cmc.read_run(tmp_path).record["model"]
    assert model["salt"] == 0.05 and model["temperature"] == 310
    assert set(cmc.keywords()) >= {"salt", "temperature", "generator"}
