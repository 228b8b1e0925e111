#!/usr/bin/python3
"""Force-extension of a bare chain by chainsim, against two exact checks.

    /usr/bin/python3 tools/chain_force_extension.py --bases 1000 \\
        --forces 0,0.3,1,3,10 --moves 100000000 --out run/fe1000

Sets up a chain of random sequence (seeded), started at the equilibrium of
the elastic model (chain_equilibrium), runs chainsim at every force of the
series (pN, along z on the last base pair; each run its own seed; --jobs at
a time) and writes into --out:
  forces.tsv     per force: mean extension <z> with its standard error
                 (after the marginal-standard-error cut, the error from
                 Geyer's initial monotone sequence), <z>/L, and the worm-like
                 chain's z/L at the persistence length measured at zero force
  reweight.tsv   with a zero-force run: <z>_F reweighted from it by
                 exp(F z / k_B T) against the run at F (with the effective
                 number of weights: a few mean the zero-force run does not
                 reach the extensions of that force), and the slope
                 d<z>/dF at F = 0 from the runs at +F and -F against
                 (<z^2> - <z>^2) / k_B T at zero force
  force_extension.png   <z>/L against F with the worm-like chain's curve
and prints both tables.

L is N x the mean rise of the model's equilibrium (N steps): the harmonic
model's mean rise at zero force. The persistence length P comes from the
zero-force run's mean square end-to-end distance by the Kratky-Porod
relation <R^2> = 2 P L - 2 P^2 (1 - exp(-L / P)). The worm-like chain's
extension is the interpolation of Bouchiat et al. (1999) Biophys. J.
76:409. k_B T is the model's: 0.00198717 kcal/(mol K) x 298 K, in pN A by
1 pN A = 1e-22 J (exact constants, mc/model/stretching_force.hpp).

Needs the Debian packages python3-numpy and python3-matplotlib.
"""
import argparse
import concurrent.futures
import math
import os
import random
import shutil
import subprocess
import sys

import numpy as np

KT = 0.00198717 * 298.0 / (1e-22 * 6.02214076e23 / 4184.0)  # pN A
BOUCHIAT = [-0.5164228, -2.737418, 16.07497, -38.87607, 39.49944, -14.17718]


def fail(message):
    sys.stderr.write("chain_force_extension.py: %s\n" % message)
    sys.exit(1)


# --- Statistics of a correlated series (as mc/analysis/time_series.cpp). ---

def mser_cut(x):
    """The marginal standard error cut over d = 0 .. n / 2."""
    n = len(x)
    if n < 4:
        return 0
    y = x - x[0]
    s1 = np.concatenate([np.cumsum(y[::-1])[::-1], [0.0]])
    s2 = np.concatenate([np.cumsum((y * y)[::-1])[::-1], [0.0]])
    d = np.arange(n // 2 + 1)
    m = n - d
    value = np.maximum(0.0, s2[d] - s1[d] ** 2 / m) / m ** 2
    return int(np.argmin(value))


def tau_geyer(x):
    """Integrated autocorrelation time by Geyer's initial monotone sequence."""
    n = len(x)
    d = x - x.mean()
    c0 = float(np.dot(d, d))
    if n < 2 or c0 <= 0.0:
        return 1.0
    size = 1 << (2 * n - 1).bit_length()
    f = np.fft.rfft(d, size)
    rho = np.fft.irfft(f * np.conj(f), size)[:n] / c0
    total, previous = 0.0, 0.0
    for m in range(0, (n - 1) // 2 + 1):
        if 2 * m + 1 > n - 1:
            break
        pair = rho[2 * m] + rho[2 * m + 1]
        if not pair > 0.0:
            break
        if m > 0 and pair > previous:
            pair = previous
        total += pair
        previous = pair
    return max(1.0, 2.0 * total - 1.0)


def mean_and_error(x):
    """Mean and its standard error sd sqrt(tau / n)."""
    tau = tau_geyer(x)
    return x.mean(), x.std(ddof=1) * math.sqrt(tau / len(x))


# --- The worm-like chain. ---

def wlc_force(x):
    """F P / k_B T at relative extension x (Bouchiat et al. 1999)."""
    value = x + 0.25 / (1.0 - x) ** 2 - 0.25
    for i, a in enumerate(BOUCHIAT, start=2):
        value += a * x ** i
    return value


def wlc_extension(force, persistence):
    """z / L of the worm-like chain at `force` (pN), P in angstrom."""
    target = force * persistence / KT
    low, high = 0.0, 1.0 - 1e-12
    for _ in range(200):
        mid = 0.5 * (low + high)
        if wlc_force(mid) < target:
            low = mid
        else:
            high = mid
    return 0.5 * (low + high)


def kratky_porod_persistence(r2, contour):
    """P from <R^2> = 2 P L - 2 P^2 (1 - exp(-L / P))."""
    def r2_of(p):
        return 2 * p * contour - 2 * p * p * (1 - math.exp(-contour / p))
    low, high = 1e-3, 1e4 * contour
    for _ in range(300):
        mid = math.sqrt(low * high)
        if r2_of(mid) < r2:
            low = mid
        else:
            high = mid
    return math.sqrt(low * high)


# --- The runs. ---

def prepare(top, bin_dir, data, bases, seed, out):
    """The sequence and its equilibrium start in out/setup; returns N x mean rise."""
    setup = os.path.join(out, "setup")
    os.makedirs(setup, exist_ok=True)
    rng = random.Random(seed)
    sequence = "".join(rng.choice("ACGT") for _ in range(bases))
    with open(os.path.join(setup, "my_seq_56mer.dat"), "w") as f:
        f.write(sequence + "\n")
    for table in ("output_reordered.tab", "stif_qfm0_dimer.dat"):
        shutil.copyfile(os.path.join(data, table), os.path.join(setup, table))
    subprocess.run([os.path.join(bin_dir, "chain_equilibrium"), "my_seq_56mer.dat",
                    "output_reordered.tab", "stif_qfm0_dimer.dat", "conf.dat"],
                   cwd=setup, check=True, stdout=subprocess.DEVNULL)
    rise = np.loadtxt(os.path.join(setup, "conf.dat"))[:, 2]
    return setup, len(rise) * rise.mean()


def run_force(bin_dir, top, setup, out, force, seed, moves, every, analyse_only):
    """chainsim at `force` (unless analyse_only: the series of an earlier
    call); returns the end-to-end series (end_x, end_y, extension)."""
    run = os.path.join(out, "f%+g" % force)
    if analyse_only:
        return read_series(run)
    for d in ("output_tables_helpar", "output_dnaflex", "output_velmora"):
        os.makedirs(os.path.join(run, d), exist_ok=True)
    for f in ("my_seq_56mer.dat", "output_reordered.tab", "stif_qfm0_dimer.dat", "conf.dat"):
        shutil.copyfile(os.path.join(setup, f), os.path.join(run, f))
    env = dict(os.environ, MC_SEED=str(seed),
               VELMORA=os.path.join(top, "data", "structure"))
    with open(os.path.join(run, "chainsim.log"), "w") as log:
        subprocess.run([os.path.join(bin_dir, "chainsim"), "--moves", str(moves),
                        "--force", repr(force), "--sample-every", str(every)],
                       cwd=run, env=env, check=True, stdout=log, stderr=subprocess.STDOUT)
    return read_series(run)


def read_series(run):
    path = os.path.join(run, "output_tables_helpar", "extension.tsv")
    try:
        return np.loadtxt(path, skiprows=1, ndmin=2)[:, 1:4]
    except OSError as e:
        fail("%s: %s" % (path, e.strerror or e))


def reweighted(z, force):
    """<z>_F from zero-force samples z (angstrom), its standard error and the
    effective number of weights (Kish: (sum w)^2 / sum w^2). Reweighting
    holds only where the zero-force samples reach the states the force
    favours, which a few effective weights say they do not."""
    w = np.exp(force * (z - z.max()) / KT)
    value = float(np.sum(w * z) / np.sum(w))
    # The ratio's error by the delta method, the correlation of its terms
    # from their own autocorrelation time.
    u = w * (z - value) / w.mean()
    weights_n_eff = float(np.sum(w) ** 2 / np.sum(w * w))
    return value, u.std(ddof=1) * math.sqrt(tau_geyer(u) / len(u)), weights_n_eff


def main():
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--bin", default=os.path.join(top, "build", "bin"))
    parser.add_argument("--data", default=os.path.join(top, "data"))
    parser.add_argument("--bases", type=int, default=1000)
    parser.add_argument("--forces", default="0,0.3,1,3,10", help="pN, comma-separated")
    parser.add_argument("--moves", type=int, default=100000000)
    parser.add_argument("--sample-every", type=int, default=0,
                        help="moves between samples (default: one per base pair)")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--out", required=True)
    parser.add_argument("--analyse-only", action="store_true",
                        help="analyse the series of an earlier call with the same --out")
    args = parser.parse_args()
    args.bin = os.path.abspath(args.bin)
    args.data = os.path.abspath(args.data)
    try:
        forces = sorted({float(f) for f in args.forces.split(",")})
    except ValueError:
        fail("--forces: expected numbers separated by commas but found %r" % args.forces)
    every = args.sample_every or args.bases
    os.makedirs(args.out, exist_ok=True)
    if args.analyse_only:
        setup = os.path.join(args.out, "setup")
        rise = np.loadtxt(os.path.join(setup, "conf.dat"))[:, 2]
        contour = len(rise) * rise.mean()
    else:
        setup, contour = prepare(top, args.bin, args.data, args.bases, args.seed, args.out)

    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        jobs = {f: pool.submit(run_force, args.bin, top, setup, args.out, f,
                               args.seed * 1000 + i + 1, args.moves, every, args.analyse_only)
                for i, f in enumerate(forces)}
        ends = {f: job.result() for f, job in jobs.items()}
    series = {}
    for f, e in ends.items():
        cut = mser_cut(e[:, 2])
        series[f] = e[cut:]

    persistence = float("nan")
    if 0.0 in series:
        r2 = np.sum(series[0.0] ** 2, axis=1)
        persistence = kratky_porod_persistence(r2.mean(), contour)
        r2_error = mean_and_error(r2)[1]
        print("zero force: <R^2> = %.0f +- %.0f A^2, L = %.1f A, P = %.1f A "
              "(P (1 - exp(-L/P)) = %.1f A against <z>_0 = %.1f A)"
              % (r2.mean(), r2_error, contour, persistence,
                 persistence * (1 - math.exp(-contour / persistence)), series[0.0][:, 2].mean()))

    lines = ["force_pN\tz_mean\tz_se\tn_samples\tz_over_L\twlc_z_over_L\trelative_difference"]
    for f in forces:
        z_mean, z_se = mean_and_error(series[f][:, 2])
        wlc = wlc_extension(f, persistence) if f > 0 and persistence == persistence else float("nan")
        lines.append("%g\t%.3f\t%.3f\t%d\t%.5f\t%.5f\t%.4f" % (
            f, z_mean, z_se, len(series[f]), z_mean / contour, wlc,
            (z_mean / contour - wlc) / wlc if wlc == wlc else float("nan")))
    write(os.path.join(args.out, "forces.tsv"), lines)

    if 0.0 in series:
        z0 = series[0.0][:, 2]
        rew = ["force_pN\tdirect\tdirect_se\treweighted\treweighted_se\tdifference_in_se"
               "\tweights_n_eff"]
        for f in forces:
            if f == 0.0:
                continue
            direct, direct_se = mean_and_error(series[f][:, 2])
            value, value_se, weights_n_eff = reweighted(z0, f)
            rew.append("%g\t%.3f\t%.3f\t%.3f\t%.3f\t%.2f\t%.0f" % (
                f, direct, direct_se, value, value_se,
                (value - direct) / math.hypot(direct_se, value_se), weights_n_eff))
        var = z0.var(ddof=1)
        d0 = z0 - z0.mean()
        var_se = mean_and_error(d0 * d0)[1]
        rew.append("")
        rew.append("slope_from\tslope_A_per_pN\tslope_se\tvariance_over_kT\tvariance_over_kT_se"
                   "\trelative_difference")
        for f in forces:
            if f > 0 and -f in series:
                up, up_se = mean_and_error(series[f][:, 2])
                down, down_se = mean_and_error(series[-f][:, 2])
                slope = (up - down) / (2 * f)
                rew.append("+-%g pN\t%.2f\t%.2f\t%.2f\t%.2f\t%.4f" % (
                    f, slope, math.hypot(up_se, down_se) / (2 * f), var / KT, var_se / KT,
                    (slope - var / KT) / (var / KT)))
        write(os.path.join(args.out, "reweight.tsv"), rew)
    plot(args.out, series, contour, persistence, forces, args.bases)


def write(path, lines):
    text = "\n".join(lines) + "\n"
    with open(path + ".tmp", "w") as f:
        f.write(text)
    os.replace(path + ".tmp", path)
    sys.stdout.write(text)


def plot(out, series, contour, persistence, forces, bases):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    positive = [f for f in forces if f > 0]
    if not positive:
        return
    fig, ax = plt.subplots(figsize=(5.5, 4))
    means = [mean_and_error(series[f][:, 2]) for f in positive]
    ax.errorbar(positive, [m / contour for m, _ in means], yerr=[2 * s / contour for _, s in means],
                fmt="o", color="C0", label="model (chainsim), 2 SE")
    if persistence == persistence:
        grid = np.logspace(math.log10(min(positive)) - 0.2, math.log10(max(positive)) + 0.1, 200)
        ax.plot(grid, [wlc_extension(f, persistence) for f in grid], color="C1",
                label="worm-like chain, P = %.1f nm" % (persistence / 10))
    if 0.0 in series:
        ax.axhline(series[0.0][:, 2].mean() / contour, color="0.6", ls=":",
                   label="model at F = 0 (first base pair along z)")
    ax.set_xscale("log")
    ax.set_xlabel("force (pN)")
    ax.set_ylabel("extension / contour length")
    ax.set_ylim(0, 1)
    ax.set_title("%d-bp chain, L = %.0f nm" % (bases, contour / 10),
                 fontsize=10)
    ax.legend(fontsize=8, loc="lower right")
    fig.tight_layout()
    path = os.path.join(out, "force_extension.png")
    fig.savefig(path + ".tmp.png", dpi=90)
    os.replace(path + ".tmp.png", path)


if __name__ == "__main__":
    main()
