"""What a study varies and what it reports: the keys that tell its systems
apart (the possible x axes of its figure), the observables with their units,
and the verdict on whether the replicas of a system can be trusted.
"""
import math

# The keys of a system that a study can vary, in the order of the result
# tables, each with the label and unit of its axis. A key is an attribute
# of the workflow's System (None where a system does not set it).
STUDY_KEYS = {
    "nrl": ("nucleosome repeat length", "bp"),
    "nucleosomes": ("number of nucleosomes", None),
    "salt": ("salt", "mM"),
    "temperature": ("temperature", "K"),
    "force": ("force", "pN"),
    "elastic_divisor": ("elastic divisor", None),
    "generator": ("generator", None),
}
# The keys whose values are numbers, which the figure's x axis can take.
AXIS_KEYS = tuple(k for k in STUDY_KEYS if k != "generator")

# The observables of fibreanalyze's summary (in its order), with label and unit.
OBSERVABLES = {
    "acceptance": ("acceptance", None),
    "e_lj_bead": ("bead Lennard-Jones energy", "eV"),
    "e_dh_bead": ("bead Debye-Hueckel energy", "eV"),
    "e_lj_nucl": ("nucleosome Lennard-Jones energy", "eV"),
    "e_dh_nucl": ("nucleosome Debye-Hueckel energy", "eV"),
    "e_elastic": ("elastic energy / elastic divisor", "eV"),
    "e_total": ("total energy", "eV"),
    "sed_coeff": ("sedimentation coefficient", "S"),
    "rg_nucl": ("nucleosome radius of gyration", "\u00c5"),
    "rg_dna": ("DNA radius of gyration", "\u00c5"),
    "end_to_end": ("end-to-end distance", "\u00c5"),
    "d_nn1": ("distance of nucleosomes i, i+1", "\u00c5"),
    "d_nn2": ("distance of nucleosomes i, i+2", "\u00c5"),
    "stacked_fraction": ("stacked fraction of nucleosome pairs", None),
    "linear_density": ("linear density", "nucleosomes / 11 nm"),
    "entry_exit_angle": ("entry-exit angle", "deg"),
    "sed_coeff_dna": ("sedimentation coefficient with the linker DNA", "S"),
    "end_x": ("end-to-end vector, x", "\u00c5"),
    "end_y": ("end-to-end vector, y", "\u00c5"),
    "extension": ("extension along the force", "\u00c5"),
}

DEFAULT_OBSERVABLES = ("sed_coeff", "rg_nucl")
# The bound on the rank-normalised split R-hat (Vehtari et al. 2021).
RHAT_LIMIT = 1.01
# The total effective sample size a verdict asks for when the study sets no target.
DEFAULT_TARGET_NEFF = 100


def axis_label(names, key):
    label, unit = names[key]
    return label if unit is None else f"{label} ({unit})"


def key_values(system):
    """The study keys of a system that it sets: key -> value."""
    return {k: getattr(system, k) for k in STUDY_KEYS if getattr(system, k, None) is not None}


def varied_keys(systems):
    """The study keys whose values differ between the systems, in table order."""
    keys = []
    for k in STUDY_KEYS:
        if len({repr(getattr(s, k, None)) for s in systems}) > 1:
            keys.append(k)
    return keys


def table_keys(systems):
    """The key columns of the result tables: nrl and nucleosomes always (the
    tables of every study have them), then every other key that a system sets."""
    keys = ["nrl", "nucleosomes"]
    for k in STUDY_KEYS:
        if k not in keys and any(getattr(s, k, None) is not None for s in systems):
            keys.append(k)
    return keys


def default_x_axis(systems):
    """The first key of a number that varies (nrl when none does)."""
    varied = [k for k in varied_keys(systems) if k in AXIS_KEYS]
    return varied[0] if varied else "nrl"


def format_key(value):
    if value is None:
        return "NA"
    if isinstance(value, float):
        return f"{value:g}"
    return str(value)


def cut_at_half(snapshots, cut):
    """Has the equilibration cut reached half of the run, the longest the
    rule allows (the run may still be drifting)?"""
    return snapshots >= 4 and cut >= snapshots // 2


def verdict(ensemble, replicas, observables, target_neff, each_replica=False):
    """Whether a system's replicas can be trusted, and if not why.

    ensemble: observable -> row of fibreanalyze --ensemble (rhat, n_eff);
    replicas: per replica a dict with replica, snapshots, cut (the index of
    the first snapshot kept) and n_eff (observable -> that replica's n_eff).
    Returns (converged, reason); the reason lists every failed criterion:
    R-hat of a key observable above 1.01 (or none: too few snapshots), its
    total n_eff below the target (with each_replica, as a study run until
    converged asks: also a replica's own n_eff), a replica's cut at half its
    run.
    """
    reasons = []
    for name in observables:
        rhat, n_eff = ensemble[name]["rhat"], ensemble[name]["n_eff"]
        if not math.isfinite(rhat):
            few = not ensemble[name].get("draws", 0) >= 4
            which = "R-hat or n_eff" if math.isnan(n_eff) else "R-hat"
            reasons.append(f"no {which} of {name} ("
                           + ("too few snapshots" if few else "the same value throughout") + ")")
        elif rhat > RHAT_LIMIT:
            reasons.append(f"R-hat of {name} {rhat:.4f} above {RHAT_LIMIT}")
        if math.isnan(n_eff):
            if math.isfinite(rhat):
                reasons.append(f"no total n_eff of {name}")
        elif n_eff < target_neff:
            reasons.append(f"total n_eff of {name} {n_eff:.0f} below {target_neff}")
        short = [str(r["replica"]) for r in replicas if not r["n_eff"][name] >= target_neff]
        if each_replica and short:
            which = "replica " if len(short) == 1 else "replicas "
            reasons.append(f"n_eff of {name} of {which}{', '.join(short)} below {target_neff}")
    drifting = [str(r["replica"]) for r in replicas if cut_at_half(r["snapshots"], r["cut"])]
    if drifting:
        which = "replica " if len(drifting) == 1 else "replicas "
        reasons.append(f"cut of {which}{', '.join(drifting)} at half the run")
    return not reasons, "; ".join(reasons)


# The growth of a replica's run from one chunk to the next, as a factor of
# its length so far: at least 1.5 (a handful of rounds to any length), at
# most 4 (an estimate from few snapshots may be far off).
GROWTH = (1.5, 4.0)


def next_chunk(assessment, done, max_thousands, target_neff, observables):
    """Whether the replicas of a system run on, and for how many thousand
    iterations each, after runs of `done` thousand: until the system is
    converged (the verdict with each_replica: every replica's n_eff of every
    key observable at the target, R-hat, cut), or the cap. The next length is what the
    shortfall asks for, assuming n_eff grows and R-hat - 1 shrinks in
    proportion to the run: the largest of target / n_eff (times 1.2), of
    (R-hat - 1) / 0.008 and of 2 for a cut at half the run, kept within
    GROWTH. Returns (False, 0) when done."""
    if assessment["converged"] or done >= max_thousands:
        return False, 0
    factor = GROWTH[0]
    for name in observables:
        for x in assessment["replicas"].values():
            n_eff = x["observables"][name]["n_eff"]
            factor = max(factor, 1.2 * target_neff / n_eff if n_eff > 0 else GROWTH[1])
        rhat = assessment["ensemble"][name]["rhat"]
        factor = max(factor, (rhat - 1.0) / 0.008 if math.isfinite(rhat) else GROWTH[1])
    if any(cut_at_half(x["snapshots"], x["cut"]) for x in assessment["replicas"].values()):
        factor = max(factor, 2.0)
    total = min(max_thousands, math.ceil(done * min(factor, GROWTH[1])))
    return True, total - done
