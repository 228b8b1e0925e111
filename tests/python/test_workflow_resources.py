"""The workflow's time requests against the measured cost of fibresim."""

import os
import sys
import types

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "workflow", "scripts"))
import resources  # noqa: E402

# Measured per-iteration times of the fast engine on relaxed fibres
# (bench/fibre_engine_bench, minima of series): fibre steps, seconds.
MEASURED_FAST = [(2134, 53.6e-6), (8860, 240e-6), (35410, 557e-6), (88510, 1278e-6),
                 (177010, 2187e-6)]
# The reference engine: the example (30 000 iterations end to end), the
# bench fibres of 50 and 200 nucleosomes.
MEASURED_REFERENCE = [(2101, 1.0e-3), (8701, 18e-3), (34801, 0.33)]


def system(steps):
    return types.SimpleNamespace(fibre_steps=steps, nucleosomes=steps // 177)


def test_time_limits_cover_the_measured_cost_with_their_margin(monkeypatch):
    for engine, measured in (("fast", MEASURED_FAST), ("reference", MEASURED_REFERENCE)):
        monkeypatch.setenv("FIBRESIM_ENGINE", engine)
        for steps, seconds in measured:
            minutes = resources.runtime_minutes(system(steps), 10000) - 10
            # Ten million iterations: the limit is the fit times the margin,
            # and the fit is within a third of what was measured.
            fitted = minutes * 60 / resources.TIME_MARGIN / 1e7
            assert 0.75 < seconds / fitted < 1.33, (engine, steps, seconds, fitted)
    monkeypatch.delenv("FIBRESIM_ENGINE")
    assert resources.runtime_minutes(system(2134), 0) == 10
