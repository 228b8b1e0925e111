// Runs of chainsim in a directory prepared like examples/chain56 (run.sh),
// and the elastic model of that example read back for checks.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "mc/model/energy.hpp"
#include "mc/model/sequence.hpp"
#include "mc/model/stiffness.hpp"
#include "structure/numerics/linalg.hpp"
#include "tests/support/files.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/tolerance.hpp"

namespace chaintest {

namespace fs = std::filesystem;

inline fs::path example_dir() {
    return fs::path(MC_SOURCE_DIR) / "examples" / "chain56";
}

inline std::string example_sequence() {
    std::string seq = testsupport::read_file(example_dir() / "my_seq_56mer.dat");
    while (!seq.empty() && (seq.back() == '\n' || seq.back() == '\r')) seq.pop_back();
    return seq;
}

/// Model tables, the example's inputs and the three output directories.
inline void prepare_run_dir(const fs::path& dir) {
    testsupport::copy_data_files(dir, {"output_reordered.tab", "stif_qfm0_dimer.dat"});
    for (const char* f : {"my_seq_56mer.dat", "conf.dat"})
        fs::copy_file(example_dir() / f, dir / f, fs::copy_options::overwrite_existing);
    for (const char* d : {"output_tables_helpar", "output_dnaflex", "output_velmora"})
        fs::create_directories(dir / d);
}

inline testsupport::ProgramRun run_chainsim(const fs::path& dir, const std::string& seed,
                                            std::vector<std::string> args = {}) {
    testsupport::ProgramOptions options;
    options.args = std::move(args);
    options.cwd = dir;
    options.env = {{"MC_SEED", seed},
                   {"VELMORA", (testsupport::data_dir() / "structure").string()}};
    return testsupport::run_program("chainsim", options);
}

/// The printed mean energy (kcal/mol), or NaN when the line is missing.
inline double printed_energy(const std::string& out) {
    const std::string key = "Mean energy after 100000 steps and optimizing 1 times: ";
    const std::size_t at = out.find(key);
    if (at == std::string::npos) return std::nan("");
    return std::strtod(out.c_str() + at + key.size(), nullptr);
}

/// The final step parameters of a run, [parameter][step], from the parameter
/// file of variation 0 (line s + 3 holds the step s).
inline mc::DoubleTable final_parameters(const fs::path& dir, int steps) {
    const auto lines =
        testsupport::read_lines(dir / "output_dnaflex/output_coordinates_000000.dat");
    mc::DoubleTable p = mc::dbl_aloc2d(6, steps);
    for (int s = 0; s < steps; ++s) {
        std::istringstream in(lines.at(static_cast<std::size_t>(s) + 3));
        std::string pair;
        in >> pair;
        for (int j = 0; j < 6; ++j) in >> p[j][s];
    }
    return p;
}

/// The example's elastic model: per-step stiffness and equilibrium values.
struct ExampleModel {
    ExampleModel() {
        const fs::path seq = example_dir() / "my_seq_56mer.dat";
        const mc::SequenceSize size = mc::get_seq_len(seq.string());
        names = mc::char_aloc2d(size.len_seq, mc::kNameSlot);
        n = mc::readsq_tetra_di(names, seq.string());
        mc::StepTypeTable tetra(mc::kTetraEntries), di(mc::kDiEntries);
        mc::read_step_type_table(tetra, testsupport::data_file("output_reordered.tab").string());
        mc::read_step_type_table(di, testsupport::data_file("stif_qfm0_dimer.dat").string());
        stif = mc::dbl_aloc3d(size.len_seq, 6, 6);
        eq = mc::dbl_aloc2d(6, size.len_seq);
        mc::assign_tetra_di(n, names, tetra, di, stif, eq);
    }
    /// Elastic energy of the chain (kcal/mol), summed in step order.
    double energy(const mc::DoubleTable& parameters) const {
        mc::DoubleTable dev = mc::dbl_aloc2d(6, n);
        std::vector<double> e(static_cast<std::size_t>(n));
        mc::energy(n, parameters, eq, dev, stif, e);
        double total = 0.0;
        for (double v : e) total += v;
        return total;
    }
    int n = 0;
    mc::CharTable names;
    mc::DoubleTable3 stif;
    mc::DoubleTable eq;
};

/// Equipartition over `seeds` independent runs (seeds first + 1 ...): the
/// chain's covariance is kT S^-1, S the symmetric stiffness whose upper
/// triangle the energy reads, so each step holds 3 kT on average (six
/// quadratic terms) and parameter p of step s has variance kT (S^-1)_pp.
/// Both are checked to five standard errors of their means.
inline void expect_equipartition(int seeds, int first) {
    constexpr int kSteps = 55;
    constexpr double kT = 0.00198717 * 298.0;  // kcal/mol
    const ExampleModel model;
    std::vector<std::array<double, 6>> inverse_diag(kSteps);
    for (int s = 0; s < kSteps; ++s) {
        structure::DMatrix k(1, 6, 1, 6), inv(1, 6, 1, 6);
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 6; ++j)
                k[i + 1][j + 1] = model.stif[s][std::min(i, j)][std::max(i, j)];
        structure::dinverse(k, 6, inv);
        for (int p = 0; p < 6; ++p)
            inverse_diag[static_cast<std::size_t>(s)][static_cast<std::size_t>(p)] =
                inv[p + 1][p + 1];
    }

    testsupport::TempDir dir;
    prepare_run_dir(dir.path());
    double energy_sum = 0.0;
    std::array<double, 6> ratio_sum{};
    for (int seed = first + 1; seed <= first + seeds; ++seed) {
        const auto run = run_chainsim(dir.path(), std::to_string(seed));
        ASSERT_EQ(0, run.exit_status) << run.err;
        energy_sum += printed_energy(run.out);
        const mc::DoubleTable p = final_parameters(dir.path(), kSteps);
        for (int s = 0; s < kSteps; ++s)
            for (int q = 0; q < 6; ++q) {
                const double d = p[q][s] - model.eq[q][s];
                ratio_sum[static_cast<std::size_t>(q)] +=
                    d * d /
                    (kT * inverse_diag[static_cast<std::size_t>(s)][static_cast<std::size_t>(q)]);
            }
    }

    // Energy per step: one chain's energy has sd sqrt(3 x 55) kT.
    const double per_step = energy_sum / seeds / kSteps / kT;
    EXPECT_TRUE(testsupport::close_to(3.0, per_step, {5 * std::sqrt(165.0 / seeds) / kSteps, 0}))
        << "energy per step in kT";
    // Variance ratio: a mean of seeds x 55 squared unit normals, sd sqrt(2 / (seeds x 55)).
    for (int q = 0; q < 6; ++q) {
        const double ratio = ratio_sum[static_cast<std::size_t>(q)] / (seeds * kSteps);
        EXPECT_TRUE(testsupport::close_to(1.0, ratio, {5 * std::sqrt(2.0 / (seeds * kSteps)), 0}))
            << "variance ratio of parameter " << q;
    }
}

}  // namespace chaintest
