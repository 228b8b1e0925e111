// Every build of the pair kernels that the processor runs (AVX2, AVX-512)
// gives the bits of the x86-64 baseline: on one set of bodies and one
// sequence of rigid moves, every trial energy, overlap decision, watch list
// and cached pair energy of a class evaluated by the baseline kernel equals
// that of each other build, for every pair kind; and a whole cycle of the
// fast engine makes the same calls with the same energies bit for bit under
// each. The bodies cover every culling class (groups beyond the cut-off,
// inside the window, across the cut-off, near the overlap threshold) and
// pairs placed on decision distances. Skipped on processors that run the
// baseline only.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "mc/fibre/distances.hpp"
#include "mc/engine/fast_engine.hpp"
#include "mc/fibre/interactions.hpp"
#include "mc/engine/pair_class.hpp"
#include "tests/support/engine_runs.hpp"
#include "tests/support/files.hpp"

namespace {

using mc::fast::BodySet;
using mc::fast::KernelBuild;
using mc::fast::PairClass;
using mc::fast::PairKind;
using mc::fast::PairSpec;
using mc::fast::Split;

// The builds other than the baseline that this processor runs.
std::vector<KernelBuild> other_builds() {
    const auto builds = mc::fast::kernel_builds();
    return {builds.begin() + 1, builds.end()};
}

bool same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Bodies along a loose random walk (steps of 10 to 30 A), so that pair
// distances run from contact to far beyond the cut-offs; the second point
// of a two-point body 18 A away; a few pairs on decision distances.
void place_bodies(BodySet& set, int n, std::mt19937& rng, double charge) {
    std::uniform_real_distribution<double> step(-1.0, 1.0);
    std::uniform_real_distribution<double> length(10.0, 30.0);
    double p[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < n; ++i) {
        double d[3] = {step(rng), step(rng), step(rng)};
        const double norm = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) + 1e-12;
        const double l = length(rng);
        for (int c = 0; c < 3; ++c) p[c] += d[c] / norm * l;
        set.set(i, p);
        if (set.two_points()) {
            const double q[3] = {p[0] + 18.0, p[1], p[2]};
            set.set_second(i, q);
            set.q2[i] = charge;
        }
        set.q[i] = charge;
    }
    // Body pairs on decision distances (0.1, 20, 200 A from a body).
    const auto on = [&](int i, int j, double d) {
        const double q[3] = {set.x[i] + d, set.y[i], set.z[i]};
        set.set(j, q);
    };
    on(3, n - 5, 200.0);
    on(5, n - 3, 20.0);
    on(7, n - 2, 0.1);
    set.update_spheres(0);
}

// Bodies from `first` on turned rigidly about body first - 1.
void turn(BodySet& set, int first, std::mt19937& rng) {
    std::uniform_real_distribution<double> angle(-0.3, 0.3);
    const double a = angle(rng);
    const double ca = std::cos(a), sa = std::sin(a);
    const int c = std::max(first - 1, 0);
    const double cx = set.x[c], cy = set.y[c];
    const auto rotate = [&](double& x, double& y) {
        const double dx = x - cx, dy = y - cy;
        x = cx + ca * dx - sa * dy;
        y = cy + sa * dx + ca * dy;
    };
    for (int i = first; i < set.size(); ++i) {
        rotate(set.x[i], set.y[i]);
        if (set.two_points()) rotate(set.x2[i], set.y2[i]);
    }
    set.update_spheres(BodySet::group_of(first));
}

struct KindCase {
    const char* name;
    PairKind kind;
};

void PrintTo(const KindCase& c, std::ostream* os) {
    *os << c.name;
}

class KernelBuilds : public ::testing::TestWithParam<KindCase> {};

TEST_P(KernelBuilds, EveryBuildGivesTheBaselinesBits) {
    const std::vector<KernelBuild> builds = other_builds();
    if (builds.empty()) GTEST_SKIP() << "the processor runs the baseline build only";
    const PairKind kind = GetParam().kind;
    const bool nucl_rows = kind == PairKind::nucl_bead_lj || kind == PairKind::nucl_phosphate_dh;
    const bool two_points = kind == PairKind::phosphate_dh || kind == PairKind::nucl_phosphate_dh;
    const bool lj =
        kind == PairKind::bead_lj || kind == PairKind::nucl_bead_lj || kind == PairKind::nucl_lj;

    // Columns (and rows of a symmetric class), and the nucleosome rows.
    std::mt19937 rng(31 + static_cast<unsigned>(kind));
    const int n = 157;
    BodySet cols;
    cols.resize(n, two_points);
    place_bodies(cols, n, rng, -1.0);
    BodySet rows;
    rows.resize(9, false);
    place_bodies(rows, 9, rng, 6.0);

    PairSpec spec;
    spec.kind = kind;
    spec.symmetric = !nucl_rows;
    spec.rows = nucl_rows ? &rows : &cols;
    spec.cols = &cols;
    spec.upper = kind == PairKind::nucl_dh || kind == PairKind::nucl_phosphate_dh ? 500.0 : 200.0;
    spec.dh.upper = spec.upper;
    if (lj) {
        spec.overlap = kind == PairKind::bead_lj ? 20.0 : 37.5;
        spec.neighbours_exempt = kind == PairKind::bead_lj;
        spec.sigma = 20.0 / 1.55;
        spec.epsilon = 0.0257;
    }
    if (nucl_rows) {
        for (int i = 0; i < rows.size(); ++i) spec.excluded.push_back({10 * i + 3, 10 * i + 13});
    }
    PairClass base;
    spec.build = KernelBuild::baseline;
    base.init(spec);
    std::vector<PairClass> other(builds.size());
    for (std::size_t b = 0; b < builds.size(); ++b) {
        spec.build = builds[b];
        other[b].init(spec);
    }
    const auto expect_same = [&](const char* stage) {
        for (std::size_t b = 0; b < builds.size(); ++b) {
            SCOPED_TRACE(std::string(mc::fast::kernel_build_name(builds[b])) + ", " + stage);
            ASSERT_TRUE(same_bits(base.trial_energy(), other[b].trial_energy()))
                << base.trial_energy() << " vs " << other[b].trial_energy();
        }
    };

    // A full evaluation, then incremental trials, half of them kept.
    base.begin_full();
    const bool full_overlap = base.evaluate(false);
    for (PairClass& c : other) {
        c.begin_full();
        ASSERT_EQ(full_overlap, c.evaluate(false));
    }
    expect_same("full evaluation");
    base.commit();
    for (PairClass& c : other) c.commit();
    std::uniform_int_distribution<int> split(1, n - 2);
    for (int trial = 0; trial < 400; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const int first = split(rng);
        const std::vector<double> x = cols.x, y = cols.y, x2 = cols.x2, y2 = cols.y2;
        turn(cols, first, rng);
        const Split s{nucl_rows ? rows.size() : first, -1, first, -1};
        base.begin_incremental(s);
        const bool overlap = base.evaluate(false);
        for (PairClass& c : other) {
            c.begin_incremental(s);
            ASSERT_EQ(overlap, c.evaluate(false));
        }
        expect_same("trial");
        if (trial % 2 == 0) {
            base.commit();
            for (PairClass& c : other) c.commit();
        } else {
            base.drop();
            for (PairClass& c : other) c.drop();
            cols.x = x, cols.y = y, cols.x2 = x2, cols.y2 = y2;
            cols.update_spheres(0);
        }
        for (const PairClass& c : other) ASSERT_EQ(base.watched(), c.watched());
    }
    for (const PairClass& c : other) {
        for (int r = 0; r < spec.rows->size(); ++r) {
            for (int col = 0; col < n; ++col) {
                ASSERT_TRUE(same_bits(base.cached(r, col), c.cached(r, col))) << r << ", " << col;
            }
        }
    }
    EXPECT_NE(base.accepted_energy(), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, KernelBuilds,
                         ::testing::Values(KindCase{"bead_lj", PairKind::bead_lj},
                                           KindCase{"nucl_bead_lj", PairKind::nucl_bead_lj},
                                           KindCase{"nucl_lj", PairKind::nucl_lj},
                                           KindCase{"nucl_dh", PairKind::nucl_dh},
                                           KindCase{"phosphate_dh", PairKind::phosphate_dh},
                                           KindCase{"nucl_phosphate_dh",
                                                    PairKind::nucl_phosphate_dh}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The whole cycle: every engine call, bit for bit, with the kernels of
// classes culled by trees (every run of pairs) and of classes that test
// every column group (the example's classes are too small for trees).
TEST(KernelBuilds, FastEngineRunsGiveTheSameBits) {
    const std::vector<KernelBuild> builds = other_builds();
    if (builds.empty()) GTEST_SKIP() << "the processor runs the baseline build only";
    using Kernels = mc::FastEngineOptions::Kernels;
    using Culling = mc::FastEngineOptions::Culling;
    const auto run = [](Kernels kernels, Culling culling) {
        mc::FastEngineOptions options;
        options.kernels = kernels;
        options.culling = culling;
        testsupport::TempDir dir;
        return testsupport::run_engine(dir.path(), testsupport::example12_case(), 600,
                                       mc::kFibresimCycle, mc::make_fast_engine(options), 37);
    };
    for (const Culling culling : {Culling::automatic, Culling::trees}) {
        const testsupport::EngineRun base = run(Kernels::baseline, culling);
        for (const KernelBuild build : builds) {
            SCOPED_TRACE(std::string(mc::fast::kernel_build_name(build)) +
                         (culling == Culling::trees ? ", trees" : ", groups"));
            const testsupport::EngineRun other =
                run(build == KernelBuild::avx512 ? Kernels::avx512 : Kernels::avx2, culling);
            ASSERT_EQ(other.calls.size(), base.calls.size());
            for (std::size_t c = 0; c < other.calls.size(); ++c) {
                SCOPED_TRACE("engine call " + std::to_string(c));
                const testsupport::EngineCall& a = other.calls[c];
                const testsupport::EngineCall& b = base.calls[c];
                ASSERT_EQ(a.energies, b.energies);
                ASSERT_EQ(a.overlap, b.overlap);
                ASSERT_TRUE(same_bits(a.e.bead_lj, b.e.bead_lj));
                ASSERT_TRUE(same_bits(a.e.bead_dh, b.e.bead_dh));
                ASSERT_TRUE(same_bits(a.e.nucl_lj, b.e.nucl_lj));
                ASSERT_TRUE(same_bits(a.e.nucl_dh, b.e.nucl_dh));
            }
            EXPECT_EQ(other.record->accepted.entries(), base.record->accepted.entries());
            EXPECT_TRUE(same_bits(other.record->accepted_total, base.record->accepted_total));
        }
    }
}

}  // namespace
