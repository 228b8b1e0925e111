// chainsim under a stretching force against two exact results: reweighting
// a zero-force run by exp(F z / k_B T) gives the mean extension of runs at
// F, and the linear response d<z>/dF at F = 0 is Var(z) / k_B T; and a
// 1000-bp chain against the worm-like chain's force-extension at the
// persistence length the same model has at zero force.
// tools/chain_force_extension.py makes the same comparisons on longer runs
// for the documentation.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "mc/analysis/time_series.hpp"
#include "mc/model/energy.hpp"
#include "mc/model/sequence.hpp"
#include "mc/model/stiffness.hpp"
#include "mc/model/stretching_force.hpp"
#include "tests/support/files.hpp"
#include "tests/support/run_program.hpp"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

const double kT = mc::thermal_energy_pn_angstrom(mc::kBoltzmannKcal, mc::kTemperature);

// A chain of `bases` random bases started at the model's equilibrium, with
// the tables, in `dir`; returns N x the mean equilibrium rise (angstrom).
double prepare_chain(const fs::path& dir, int bases, unsigned seed) {
    testsupport::copy_data_files(dir, {"output_reordered.tab", "stif_qfm0_dimer.dat"});
    std::mt19937 rng(seed);
    std::string sequence;
    for (int i = 0; i < bases; ++i) sequence += "ACGT"[rng() % 4];
    testsupport::write_file(dir / "my_seq_56mer.dat", sequence + "\n");
    const std::string seq = (dir / "my_seq_56mer.dat").string();
    const mc::SequenceSize size = mc::get_seq_len(seq);
    mc::CharTable names = mc::char_aloc2d(size.len_seq, mc::kNameSlot);
    const int n = mc::readsq_tetra_di(names, seq);
    mc::StepTypeTable tetra(mc::kTetraEntries), di(mc::kDiEntries);
    mc::read_step_type_table(tetra, (dir / "output_reordered.tab").string());
    mc::read_step_type_table(di, (dir / "stif_qfm0_dimer.dat").string());
    mc::DoubleTable3 stif = mc::dbl_aloc3d(size.len_seq, 6, 6);
    mc::DoubleTable eq = mc::dbl_aloc2d(6, size.len_seq);
    mc::assign_tetra_di(n, names, tetra, di, stif, eq);
    mc::write_initial_parameters((dir / "conf.dat").string(), n, eq);
    double rise = 0.0;
    for (int k = 0; k < n; ++k) rise += eq[2][k];
    return rise;
}

// The end-to-end vectors (x, y, z) of a chainsim run at `force` in a fresh
// copy of `setup`, the marginal-standard-error cut of z left out.
std::vector<std::array<double, 3>> end_vectors(const fs::path& setup, double force, long moves,
                                               int every, unsigned seed) {
    TempDir run;
    for (const char* f : {"my_seq_56mer.dat", "conf.dat", "output_reordered.tab",
                          "stif_qfm0_dimer.dat"})
        fs::copy_file(setup / f, run.path() / f);
    for (const char* d : {"output_tables_helpar", "output_dnaflex", "output_velmora"})
        fs::create_directories(run.path() / d);
    testsupport::ProgramOptions options;
    options.cwd = run.path();
    options.env = {{"MC_SEED", std::to_string(seed)},
                   {"VELMORA", (testsupport::data_dir() / "structure").string()}};
    std::ostringstream f;
    f << force;
    options.args = {"--moves", std::to_string(moves), "--force", f.str(), "--sample-every",
                    std::to_string(every)};
    options.timeout_seconds = 600;
    const auto r = testsupport::run_program("chainsim", options);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    std::ifstream in(run.path() / "output_tables_helpar/extension.tsv");
    std::string header;
    std::getline(in, header);
    std::vector<std::array<double, 3>> ends;
    std::vector<double> z;
    for (double move, x, y, e; in >> move >> x >> y >> e;) {
        ends.push_back({x, y, e});
        z.push_back(e);
    }
    return std::vector<std::array<double, 3>>(ends.begin() + mc::mser_cut(z), ends.end());
}

std::vector<double> extensions(const fs::path& setup, double force, long moves, int every,
                               unsigned seed) {
    std::vector<double> z;
    for (const auto& end : end_vectors(setup, force, moves, every, seed)) z.push_back(end[2]);
    return z;
}

mc::SeriesSummary summary(const std::vector<double>& x) { return mc::summarize_series(x, 0); }

// <z>_F from zero-force samples, and its error by the delta method with the
// autocorrelation of the ratio's terms.
std::pair<double, double> reweighted(const std::vector<double>& z, double force) {
    double top = 0.0, bottom = 0.0, z_max = z.front();
    for (double v : z) z_max = std::max(z_max, v);
    std::vector<double> w(z.size());
    for (std::size_t i = 0; i < z.size(); ++i) {
        w[i] = std::exp(force * (z[i] - z_max) / kT);
        top += w[i] * z[i];
        bottom += w[i];
    }
    const double value = top / bottom;
    std::vector<double> u(z.size());
    for (std::size_t i = 0; i < z.size(); ++i)
        u[i] = w[i] * (z[i] - value) / (bottom / static_cast<double>(z.size()));
    return {value, summary(u).se};
}

TEST(ChainForce, ReweightingTheZeroForceRunGivesTheRunsAtSmallForces) {
    TempDir setup;
    prepare_chain(setup.path(), 300, 3);
    std::map<double, std::vector<double>> z;
    unsigned seed = 40;
    for (double force : {0.0, 0.02, 0.05, 0.1, -0.05})
        z[force] = extensions(setup.path(), force, 40000000, 1000, ++seed);

    for (double force : {0.02, 0.05, 0.1}) {
        const mc::SeriesSummary direct = summary(z[force]);
        const auto [value, error] = reweighted(z[0.0], force);
        // Two standard errors of the difference on the documented runs; three here.
        EXPECT_NEAR(value, direct.mean, 3 * std::hypot(direct.se, error)) << force << " pN";
    }
    // The linear response: the central difference over +-0.05 pN against
    // the zero-force variance over k_B T.
    const double slope = (summary(z[0.05]).mean - summary(z[-0.05]).mean) / 0.1;
    const mc::SeriesSummary z0 = summary(z[0.0]);
    const double response = z0.sd * z0.sd / kT;
    EXPECT_NEAR(slope / response, 1.0, 0.1) << slope << " against " << response << " A/pN";
}

// The worm-like chain's F P / k_B T at relative extension x (Bouchiat et
// al. 1999), and its inverse.
double wlc_force(double x) {
    const double a[] = {-0.5164228, -2.737418, 16.07497, -38.87607, 39.49944, -14.17718};
    double f = x + 0.25 / ((1 - x) * (1 - x)) - 0.25;
    for (int i = 0; i < 6; ++i) f += a[i] * std::pow(x, i + 2);
    return f;
}
double wlc_extension(double force, double persistence) {
    double low = 0.0, high = 1.0 - 1e-12;
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (low + high);
        (wlc_force(mid) < force * persistence / kT ? low : high) = mid;
    }
    return 0.5 * (low + high);
}

TEST(ChainForce, A1000BasePairChainStretchesAsTheWormLikeChain) {
    TempDir setup;
    const double contour = prepare_chain(setup.path(), 1000, 5);
    // The persistence length at zero force from the mean square end-to-end
    // distance: <R^2> = 2 P L - 2 P^2 (1 - exp(-L / P)).
    double r2 = 0.0;
    const auto zero = end_vectors(setup.path(), 0.0, 40000000, 2000, 70);
    for (const auto& e : zero) r2 += (e[0] * e[0] + e[1] * e[1] + e[2] * e[2]) / zero.size();
    double low = 1.0, high = 1e6;
    for (int i = 0; i < 200; ++i) {
        const double p = std::sqrt(low * high);
        const double kratky_porod = 2 * p * contour - 2 * p * p * (1 - std::exp(-contour / p));
        (kratky_porod < r2 ? low : high) = p;
    }
    const double persistence = std::sqrt(low * high);
    EXPECT_GT(persistence, 400.0);
    EXPECT_LT(persistence, 650.0);

    unsigned seed = 70;
    for (double force : {0.3, 1.0, 3.0, 10.0}) {
        const double z = summary(extensions(setup.path(), force, 20000000, 2000, ++seed)).mean;
        EXPECT_NEAR(z / contour / wlc_extension(force, persistence), 1.0, 0.05)
            << force << " pN, P " << persistence << " A";
    }
}

}  // namespace
