"""The examples of examples/python run as written and draw their figures;
the Python blocks of docs/python.md run as written, in order."""

import os
import re
import subprocess
import sys

import pytest

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PNG = b"\x89PNG\r\n\x1a\n"


@pytest.mark.parametrize("script, figure", [("nrl_scan.py", "runs/nrl_scan/nrl_scan.png"),
                                            ("salt_scan.py", "runs/salt_scan/salt_scan.png")])
def test_an_example_runs_and_draws_its_figure(tmp_path, script, figure):
    pytest.importorskip("matplotlib", reason="needs python3-matplotlib")
    done = subprocess.run([sys.executable, os.path.join(TOP, "examples", "python", script)],
                          cwd=tmp_path, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr[-2000:]
    with open(tmp_path / figure, "rb") as f:
        assert f.read(8) == PNG
    assert os.path.getsize(tmp_path / figure) > 20000


def test_the_python_blocks_of_the_docs_run_as_written(tmp_path, monkeypatch):
    with open(os.path.join(TOP, "docs", "python.md")) as f:
        blocks = re.findall(r"^```python\n(.*?)^```", f.read(), flags=re.S | re.M)
    assert blocks
    monkeypatch.chdir(tmp_path)
    namespace = {}
    for block in blocks:
        exec(compile(block, "docs/python.md", "exec"), namespace)


@pytest.mark.parametrize("script", ["nrl_scan.py", "salt_scan.py"])
@pytest.mark.parametrize("option, status", [("--help", 0), ("-h", 0), ("--bogus", 2)])
def test_an_example_answers_help_and_refuses_options_without_a_run(tmp_path, script, option,
                                                                      status):
    # Taken for the run directory, an option started a study in "./--help".
    done = subprocess.run([sys.executable, os.path.join(TOP, "examples", "python", script),
                           option], cwd=tmp_path, capture_output=True, text=True, timeout=60)
    assert done.returncode == status, done.stderr[-2000:]
    assert script in (done.stdout if status == 0 else done.stderr)
    assert list(tmp_path.iterdir()) == []
