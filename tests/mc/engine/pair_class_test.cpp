// A pair class evaluated incrementally over many rigid moves decides every
// trial as a brute-force pass over all pairs with the reference formulas
// does (overlap, window membership) and gives its energy to rounding. Some
// pairs sit exactly on a decision distance (the overlap threshold, the
// cut-off, the unset bound) among bodies that move together, so that the
// rounding of the rigid moves pushes them across it and back: only the
// watch list can decide those as the reference does.
#include "mc/engine/pair_class.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "mc/fibre/distances.hpp"
#include "mc/fibre/fibre_model.hpp"
#include "mc/fibre/interactions.hpp"

namespace {

using mc::fast::BodySet;
using mc::fast::PairClass;
using mc::fast::PairKind;
using mc::fast::PairSpec;
using mc::fast::Split;

struct Points {
    std::vector<std::array<double, 3>> a, b;  // first and second point of each body
};

struct BruteForce {
    bool overlap = false;
    double energy = 0.0;
    int near_flips = 0;  // pairs on a decision distance found on its other side
};

// Every pair as the reference routines decide it.
BruteForce brute_force(const PairSpec& spec, const Points& rows, const Points& cols) {
    BruteForce out;
    for (std::size_t i = 0; i < rows.a.size(); ++i) {
        for (std::size_t j = spec.symmetric ? i + 1 : 0; j < cols.a.size(); ++j) {
            if (!spec.excluded.empty() && static_cast<int>(j) >= spec.excluded[i][0] &&
                static_cast<int>(j) <= spec.excluded[i][1]) {
                continue;
            }
            // The nearer phosphate as dist_ph_MIN forms it (both carry -1).
            double d = mc::dist(rows.a[i].data(), cols.a[j].data());
            if (spec.kind == PairKind::phosphate_dh) {
                const double d2 = mc::dist(rows.a[i].data(), cols.b[j].data());
                d = (d + d2 - std::fabs(d - d2)) / 2;
            }
            if (spec.overlap > 0.0 && mc::kUnsetDistance < d && d < spec.overlap &&
                !(spec.neighbours_exempt && j == i + 1)) {
                out.overlap = true;
            }
            if (spec.lower < d && d < spec.upper) {
                out.energy += spec.kind == PairKind::phosphate_dh
                                  ? mc::dh(d, -1.0, -1.0, spec.dh.eps_r, spec.dh.kappa, spec.dh.k)
                                  : mc::lj(d, spec.epsilon, spec.sigma, spec.sigma);
            }
            for (double t : {spec.overlap, spec.upper, mc::kUnsetDistance}) {
                if (t > 0.0 && d < t && std::fabs(d - t) < 1e-9) ++out.near_flips;
            }
        }
    }
    return out;
}

void load(BodySet& set, const Points& p) {
    for (std::size_t i = 0; i < p.a.size(); ++i) {
        set.set(static_cast<int>(i), p.a[i].data());
        if (set.two_points()) set.set_second(static_cast<int>(i), p.b[i].data());
        set.q[i] = -1.0;
        if (set.two_points()) set.q2[i] = -1.0;
    }
    set.update_spheres(0);
}

// Bodies from `first` on turned rigidly about the body before them; a
// pivot body (or -1) moved on its own.
void move(Points& p, int first, int pivot, std::mt19937& rng) {
    std::uniform_real_distribution<double> angle(-0.2, 0.2);
    const double a = angle(rng), b = angle(rng);
    const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
    const std::array<double, 3> c = p.a[static_cast<std::size_t>(std::max(first - 1, 0))];
    const auto turn = [&](std::array<double, 3>& v) {
        const double x = v[0] - c[0], y = v[1] - c[1], z = v[2] - c[2];
        const double x1 = ca * x - sa * y, y1 = sa * x + ca * y;
        const double y2 = cb * y1 - sb * z, z2 = sb * y1 + cb * z;
        v = {x1 + c[0], y2 + c[1], z2 + c[2]};
    };
    for (std::size_t i = static_cast<std::size_t>(first); i < p.a.size(); ++i) {
        turn(p.a[i]);
        turn(p.b[i]);
    }
    if (pivot >= 0) {
        p.a[pivot][0] += angle(rng);
        p.b[pivot][1] += angle(rng);
    }
}

// A class over the pairs of `set`: phosphates with the Debye-Hueckel
// constants, beads with Lennard-Jones and an overlap threshold of 20 A.
PairSpec symmetric_spec(PairKind kind, const BodySet& set) {
    PairSpec spec;
    spec.kind = kind;
    spec.rows = spec.cols = &set;
    if (kind == PairKind::phosphate_dh) {
        spec.dh = mc::FibreConstants{}.phosphate_dh();
    } else {
        spec.overlap = 20.0;
        spec.neighbours_exempt = true;
        spec.sigma = 20.0 / 1.55;
        spec.epsilon = 0.0257;
    }
    return spec;
}

struct ClassCase {
    const char* name;
    PairKind kind;
};

void PrintTo(const ClassCase& c, std::ostream* os) {
    *os << c.name;
}

class PairClassMoves : public ::testing::TestWithParam<ClassCase> {};

TEST_P(PairClassMoves, DecidesEveryTrialAsTheBruteForceOverAllPairs) {
    const ClassCase& c = GetParam();
    const bool phosphates = c.kind == PairKind::phosphate_dh;
    const int n = 48;

    // Bodies on a line 30 A apart (no overlap), bent into a loose coil; the
    // last ones placed on decision distances from each other.
    Points p;
    for (int i = 0; i < n; ++i) {
        const double t = 0.3 * i;
        p.a.push_back({60.0 * std::cos(t), 60.0 * std::sin(t), 12.0 * i});
        p.b.push_back({p.a.back()[0] + 4.0, p.a.back()[1] + 9.0, p.a.back()[2]});
    }
    // Pairs on a decision distance, away from the coil (bodies from 39 on
    // always move together).
    const auto place = [&](int i, int j, double d, double x) {
        p.a[i] = {x, 0.0, 0.0};
        p.a[j] = {x + d, 0.0, 0.0};
        p.b[i] = {x, 300.0, 0.0};
        p.b[j] = {x + d, -300.0, 0.0};
    };
    place(40, 44, phosphates ? 200.0 : 20.0, 1000.0);
    place(41, 46, 200.0, 1600.0);
    place(42, 47, phosphates ? 0.1 : 20.0, 2200.0);

    BodySet set;
    set.resize(n, phosphates);
    load(set, p);
    PairSpec spec = symmetric_spec(c.kind, set);
    PairClass pairs;
    pairs.init(spec);
    pairs.begin_full();
    ASSERT_FALSE(pairs.evaluate(false));
    pairs.commit();

    std::mt19937 rng(7);
    std::uniform_int_distribution<int> split(1, 38);
    int flips = 0;
    int accepted = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        Points before = p;
        const int first = split(rng);
        const int pivot = phosphates && trial % 3 == 0 ? first - 1 : -1;
        move(p, first, pivot, rng);
        load(set, p);
        const BruteForce ref = brute_force(spec, p, p);
        flips += ref.near_flips;

        pairs.begin_incremental(Split{first, pivot, first, pivot});
        const bool overlap = pairs.evaluate(false);
        ASSERT_EQ(overlap, ref.overlap) << "trial " << trial;
        ASSERT_NEAR(pairs.trial_energy(), ref.energy, 1e-13 * std::fabs(ref.energy) + 1e-18)
            << "trial " << trial;

        // Keep overlap-free trials half of the time, as the cycle would.
        if (!overlap && trial % 2 == 0) {
            pairs.commit();
            ++accepted;
        } else {
            pairs.drop();
            p = before;
            load(set, p);
        }
    }
    EXPECT_GT(flips, 20) << "rounding never moved a pair across a decision distance";
    EXPECT_GT(accepted, 500);
    EXPECT_GT(pairs.watched(), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PairClassMoves,
                         ::testing::Values(ClassCase{"beads", PairKind::bead_lj},
                                           ClassCase{"phosphates", PairKind::phosphate_dh}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Culling by trees over a long hairpin: the chain runs out along x and back
// 150 A beside itself, so that blocks far apart in index lie within reach
// of each other, and the moves (turns of the suffix) carry far blocks by
// hundreds of angstrom into and out of reach. A block pair is evaluated when
// it lies within reach in the trial or held energy in the accepted state;
// missing either leaves a stale energy in the trial's sum.
TEST(PairClassTrees, FindEveryPairWithinReachInTheTrialOrTheAcceptedState) {
    const int n = 160;
    // The rows' pairs within reach listed at once, or 32 rows at a time.
    for (const int chunk : {4096, 32}) {
        for (const PairKind kind : {PairKind::bead_lj, PairKind::phosphate_dh}) {
            SCOPED_TRACE("chunks of " + std::to_string(chunk) + " rows");
            const bool phosphates = kind == PairKind::phosphate_dh;
            Points p;
            for (int i = 0; i < n; ++i) {
                const bool back = i >= n / 2;
                const double x = 25.0 * (back ? n - 1 - i : i);
                p.a.push_back({x, back ? 150.0 : 0.0, 3.0 * std::sin(0.7 * i)});
                p.b.push_back({x + 4.0, p.a.back()[1] + 9.0, p.a.back()[2]});
            }
            BodySet set;
            set.resize(n, phosphates);
            load(set, p);
            mc::fast::BodyTree tree;
            tree.build(set);
            PairSpec spec = symmetric_spec(kind, set);
            spec.row_tree = spec.col_tree = &tree;
            spec.tree_chunk_rows = chunk;
            PairClass pairs;
            pairs.init(spec);
            pairs.begin_full();
            ASSERT_FALSE(pairs.evaluate(false));
            pairs.commit();
            tree.accept();

            std::mt19937 rng(11);
            std::uniform_int_distribution<int> split(8, n - 8);
            int accepted = 0;
            for (int trial = 0; trial < 400; ++trial) {
                const Points before = p;
                const int first = split(rng);
                move(p, first, -1, rng);
                load(set, p);
                tree.refit(set, first);
                const BruteForce ref = brute_force(spec, p, p);
                pairs.begin_incremental(Split{first, -1, first, -1});
                const bool overlap = pairs.evaluate(false);
                ASSERT_EQ(overlap, ref.overlap) << "trial " << trial;
                ASSERT_NEAR(pairs.trial_energy(), ref.energy, 1e-12 * std::fabs(ref.energy) + 1e-15)
                    << "trial " << trial;
                if (!overlap && trial % 2 == 0) {
                    pairs.commit();
                    tree.accept();
                    ++accepted;
                } else {
                    pairs.drop();
                    p = before;
                    load(set, p);
                    tree.refit(set, first);
                }
            }
            EXPECT_GT(accepted, 100);
        }
    }
}

}  // namespace
