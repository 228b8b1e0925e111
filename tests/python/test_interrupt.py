"""Ctrl-C in a long simulate: SIGINT stops the run within a second, recorded
as interrupted and continuable, and KeyboardInterrupt reaches the caller."""

import json
import os
import signal
import subprocess
import sys
import textwrap
import time

import chromatin_mc as cmc
from conftest import assert_same_tree

SCRIPT = textwrap.dedent("""
    import sys
    import chromatin_mc as cmc

    def started(snapshot):
        print("snapshot", snapshot["snapshot"], file=sys.stderr, flush=True)

    try:
        cmc.simulate(cmc.regular_array(177, 3), {iterations}, sys.argv[1], seed=5,
                     callback=started)
    except KeyboardInterrupt as e:
        print("KeyboardInterrupt:", e, file=sys.stderr, flush=True)
        sys.exit(130)
    print("not interrupted", file=sys.stderr)
""")


def test_sigint_stops_simulate_within_a_second_and_the_run_continues(tmp_path):
    planned = 30000
    child = subprocess.Popen([sys.executable, "-c", SCRIPT.format(iterations=planned),
                              str(tmp_path / "stopped")],
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                             env=dict(os.environ))
    # The first snapshot: the run is under way.
    line = child.stderr.readline()
    assert line.startswith("snapshot"), line
    child.send_signal(signal.SIGINT)
    sent = time.monotonic()
    status = child.wait(timeout=30)
    elapsed = time.monotonic() - sent
    rest = child.stderr.read()
    assert status == 130, rest
    assert elapsed < 1.0
    assert "KeyboardInterrupt: the run stopped after" in rest

    record = json.loads((tmp_path / "stopped" / "output" / "run.json").read_text())
    assert record["status"] == "interrupted"
    assert 0 < record["iterations_done"] < planned

    # Continued to its end, it is the uninterrupted run.
    cmc.continue_run(tmp_path / "stopped")
    cmc.simulate(cmc.regular_array(177, 3), planned, tmp_path / "whole", seed=5)
    assert_same_tree(tmp_path / "whole", tmp_path / "stopped")


EARLY = textwrap.dedent("""
    import sys
    import chromatin_mc as cmc

    fibre = cmc.regular_array(177, 3)
    try:
        print("starting", file=sys.stderr, flush=True)
        cmc.simulate(fibre, 1000000, sys.argv[1], seed=5, start="thermal")
    except KeyboardInterrupt as e:
        print("KeyboardInterrupt:", e, file=sys.stderr, flush=True)
        sys.exit(130)
""")


def test_sigint_in_the_set_up_is_not_lost(tmp_path):
    # Sent as the set-up begins: it stops there or at the run's first iteration,
    # never after the million iterations planned.
    child = subprocess.Popen([sys.executable, "-c", EARLY, str(tmp_path / "early")],
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    assert child.stderr.readline().startswith("starting")
    child.send_signal(signal.SIGINT)
    status = child.wait(timeout=30)
    rest = child.stderr.read()
    assert status == 130, rest
    assert "KeyboardInterrupt:" in rest and "Traceback" not in rest
    record = tmp_path / "early" / "output" / "run.json"
    if record.exists():
        assert json.loads(record.read_text())["status"] in ("interrupted", "complete")
