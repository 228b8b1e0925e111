"""The module of an installed prefix: imported from there alone, it finds
the prefix's model data and runs a fibre in an empty directory."""

import json
import os
import subprocess
import sys
import textwrap

import pytest

SCRIPT = textwrap.dedent("""
    import json, sys
    import chromatin_mc as cmc
    run = cmc.simulate(cmc.regular_array(177, 3), 1000, "run", seed=1)
    print(json.dumps({"module": cmc.__file__, "data": cmc.data_directory(),
                      "status": run.status}))
""")


def test_an_installed_prefix_imports_and_runs_with_its_own_data(tmp_path):
    build, cmake = os.environ.get("MC_BUILD_DIR"), os.environ.get("MC_CMAKE_COMMAND")
    if not build or not cmake:
        pytest.skip("needs MC_BUILD_DIR and MC_CMAKE_COMMAND (run through CTest)")
    prefix = tmp_path / "prefix"
    subprocess.run([cmake, "--install", build, "--prefix", str(prefix)], check=True,
                   capture_output=True)
    work = tmp_path / "work"
    work.mkdir()
    env = {k: v for k, v in os.environ.items()
           if k not in ("PYTHONPATH", "CHROMATIN_MC_DATA", "MC_SEED")}
    env["PYTHONPATH"] = str(prefix / "lib" / "python3" / "dist-packages")
    done = subprocess.run([sys.executable, "-c", SCRIPT], cwd=work, env=env,
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    report = json.loads(done.stdout.strip().splitlines()[-1])
    assert report["module"].startswith(str(prefix))
    assert report["data"] == [str(prefix / "share" / "chromatin-mc"), "installed"]
    assert report["status"] == "complete"
    record = json.loads((work / "run" / "output" / "run.json").read_text())
    assert any(i["path"].startswith(str(prefix / "share")) for i in record["inputs"])
