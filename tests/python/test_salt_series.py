"""tools/salt_series.py: a replica that did not get to its analysis is made
again (fibreprep refused its used tree, and the series stopped), and the
table and the figure appear whole or not at all."""

import os
import sys

import pytest

from conftest import program

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tools"))
import salt_series  # noqa: E402


def test_a_replica_stopped_before_its_analysis_is_made_again(tmp_path):
    bin_dir = os.path.dirname(program("fibresim"))
    replica = tmp_path / "salt100_d7_r1"
    salt_series.run_one(bin_dir, str(replica), 177, 100, 7, 1, 1)
    summary = replica / "out" / "analysis" / "summary.tsv"
    first = summary.read_text()
    # As if stopped after fibresim: the run's files there, no analysis yet.
    summary.unlink()
    salt_series.run_one(bin_dir, str(replica), 177, 100, 7, 1, 1)
    assert summary.read_text() == first


def test_the_table_and_figure_appear_whole_or_not_at_all(tmp_path, monkeypatch):
    pytest.importorskip("matplotlib", reason="needs python3-matplotlib")
    bin_dir = os.path.dirname(program("fibresim"))
    table, figure = tmp_path / "table.tsv", tmp_path / "figure.png"
    monkeypatch.setattr(sys, "argv", ["salt_series.py", bin_dir, str(tmp_path / "work"),
                                      str(figure), str(table), "--thousands", "1",
                                      "--replicas", "2"])

    # Stopped as the table is put in place: neither file, nor a part of one.
    def stopped(source, target):
        raise KeyboardInterrupt

    monkeypatch.setattr(os, "replace", stopped)
    with pytest.raises(KeyboardInterrupt):
        salt_series.main()
    assert sorted(p.name for p in tmp_path.iterdir()) == ["work"]
    monkeypatch.setattr(os, "replace", os.rename)
    assert salt_series.main() == 0
    assert len(table.read_text().splitlines()) == 1 + len(salt_series.SALTS_MM) * 2
    assert figure.read_bytes()[:4] == b"\x89PNG"
