#!/usr/bin/python3
"""Do the per-run errors hold? The scatter of the replicas' means against
the standard errors each replica's analysis claims, pooled over the systems
of a finished study.

    tools/calibrate_errors.py <study directory> [--analysis NAME] [--observables a,b,...]

For every system of <study directory>/results/replicas.tsv and every
observable, chi^2 = sum_i (m_i - m)^2 / se_i^2 over the replicas' means m_i
and errors se_i (from each replica's summary.tsv; with --analysis NAME from
output/NAME/summary.tsv beside it, the tables of another analysis of the
same runs), m their mean weighted by 1 / se_i^2: chi^2 with replicas - 1
degrees of freedom when the errors are right. The sums over the systems are
printed per observable with chi^2 per degree of freedom, its two-sided 95 %
band, the probability of a chi^2 at least as large, and sqrt(chi^2 / dof),
the factor by which the errors are too small (below 1: too large).
"""
import argparse
import math
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "workflow", "scripts"))
import replicas as replica_tables  # noqa: E402


def lower_gamma_ratio(a, x):
    """The regularised lower incomplete gamma function P(a, x), by its series
    below a + 1 and by the continued fraction of Q = 1 - P above (Numerical
    Recipes, section 6.2)."""
    if x <= 0.0:
        return 0.0
    log_prefactor = a * math.log(x) - x - math.lgamma(a)
    if x < a + 1.0:
        term = total = 1.0 / a
        n = a
        while abs(term) > 1e-15 * abs(total):
            n += 1.0
            term *= x / n
            total += term
        return total * math.exp(log_prefactor)
    # Lentz's method for the continued fraction of Q.
    tiny = 1e-300
    b = x + 1.0 - a
    c = 1.0 / tiny
    d = 1.0 / b
    h = d
    i = 1
    while True:
        an = -i * (i - a)
        b += 2.0
        d = an * d + b
        d = tiny if abs(d) < tiny else d
        c = b + an / c
        c = tiny if abs(c) < tiny else c
        d = 1.0 / d
        delta = d * c
        h *= delta
        i += 1
        if abs(delta - 1.0) < 1e-15:
            break
    return 1.0 - h * math.exp(log_prefactor)


def chi2_cdf(x, dof):
    return lower_gamma_ratio(0.5 * dof, 0.5 * x)


def chi2_quantile(p, dof):
    """The x with chi2_cdf(x, dof) = p, by bisection."""
    low, high = 0.0, dof + 20.0 * math.sqrt(2.0 * dof) + 20.0
    for _ in range(200):
        middle = 0.5 * (low + high)
        if chi2_cdf(middle, dof) < p:
            low = middle
        else:
            high = middle
    return 0.5 * (low + high)


def summary_path(path, analysis):
    if analysis is None:
        return path
    return os.path.join(os.path.dirname(os.path.dirname(path)), analysis, "summary.tsv")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("study")
    parser.add_argument("--analysis")
    parser.add_argument("--observables", default="sed_coeff,rg_nucl,e_total")
    args = parser.parse_args()
    rows = replica_tables.read_columns(os.path.join(args.study, "results", "replicas.tsv"),
                                       ("system", "replica", "summary"))
    names = args.observables.split(",")
    # Every system's replicas: (mean, se) per observable.
    systems = {}
    for r in rows:
        path = summary_path(os.path.join(args.study, r["summary"]), args.analysis)
        summary = {s["observable"]: s for s in replica_tables.read_columns(
            path, ("observable", "mean", "se"))}
        systems.setdefault(r["system"], []).append(
            {n: (float(summary[n]["mean"]), float(summary[n]["se"])) for n in names})
    print("observable\tsystems\treplicas\tdof\tchi2\tchi2_per_dof\tband_low\tband_high\t"
          "p_upper\terror_factor")
    for name in names:
        chi2, dof, replicas = 0.0, 0, 0
        for members in systems.values():
            values = [m[name] for m in members]
            weights = [1.0 / se**2 for _, se in values]
            mean = sum(w * m for w, (m, _) in zip(weights, values)) / sum(weights)
            chi2 += sum(w * (m - mean) ** 2 for w, (m, _) in zip(weights, values))
            dof += len(values) - 1
            replicas += len(values)
        low, high = chi2_quantile(0.025, dof) / dof, chi2_quantile(0.975, dof) / dof
        print(f"{name}\t{len(systems)}\t{replicas}\t{dof}\t{chi2:.1f}\t{chi2 / dof:.2f}\t"
              f"{low:.2f}\t{high:.2f}\t{1.0 - chi2_cdf(chi2, dof):.3g}\t"
              f"{math.sqrt(chi2 / dof):.2f}")


if __name__ == "__main__":
    main()
