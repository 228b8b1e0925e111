// The phosphate placement, which works through the steps in chunks and
// normalises two steps at a time, gives bit for bit the step-by-step
// formula: reference vectors u (x axis) and v (negated y axis) of both base
// pairs, c = 0.5 u1 + (0.5 u0 . u1) u0 and g likewise, each divided by its
// length, phosphates at cos a r c + mid + sin a r g. Checked on a twisted
// and bent fibre for first steps across chunk boundaries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "mc/chain/chain.hpp"
#include "mc/fibre/bodies.hpp"
#include "mc/fibre/distances.hpp"
#include "mc/fibre/fibre_model.hpp"

namespace {

// The formula, one step at a time.
void place_step(int j, const mc::DoubleTable& bp_pos0, const mc::DoubleTable3& orient,
                double radius, double* first, double* second) {
    const auto vectors = [&](int b, double* u, double* v) {
        for (int i = 0; i < 3; ++i) {
            u[i] = b == 0 ? (i == 0 ? 1.0 : 0.0) : orient[b - 1][i][0];
            v[i] = b == 0 ? (i == 1 ? -1.0 : 0.0) : -orient[b - 1][i][1];
        }
    };
    const auto step_vector = [](const double* a, const double* b, double* c) {
        const double weight = 0.5 * mc::dot_product(a, b);
        for (int i = 0; i < 3; ++i) c[i] = 0.5 * b[i] + weight * a[i];
        const double length = mc::vec_len(c, 3);
        for (int i = 0; i < 3; ++i) c[i] = c[i] / length;
    };
    double u0[3], v0[3], u1[3], v1[3], c[3], g[3];
    vectors(j, u0, v0);
    vectors(j + 1, u1, v1);
    step_vector(u0, u1, c);
    step_vector(v0, v1, g);
    for (int i = 0; i < 3; ++i) {
        const double mid = (bp_pos0[j][i] + bp_pos0[j + 1][i]) * 0.5;
        first[i] = mc::kPhosphateCos1 * radius * c[i] + mid + mc::kPhosphateSin1 * radius * g[i];
        second[i] = mc::kPhosphateCos2 * radius * c[i] + mid + mc::kPhosphateSin2 * radius * g[i];
    }
}

// A chain of n steps with varying roll, tilt and twist, and its origins.
struct BentChain {
    explicit BentChain(int steps) : n(steps) {
        mc::DoubleTable helpars = mc::dbl_aloc2d(6, n);
        for (int k = 0; k < n; ++k) {
            helpars[0][k] = 0.1 * std::sin(0.3 * k);
            helpars[1][k] = -0.2 + 0.05 * std::cos(0.7 * k);
            helpars[2][k] = 3.3 + 0.1 * std::sin(1.1 * k);
            helpars[3][k] = 2.0 * std::sin(0.9 * k);
            helpars[4][k] = 5.0 * std::cos(0.4 * k);
            helpars[5][k] = 34.0 + 3.0 * std::sin(0.2 * k);
        }
        mc::DoubleTable3 rot_mid = mc::dbl_aloc3d(n, 3, 3);
        mc::DoubleTable3 rot_step = mc::dbl_aloc3d(n, 3, 3);
        mc::build_chain(n, 3, helpars, bp_pos, orient, rot_mid, rot_step);
        mc::refresh_bp_pos0(n + 1, bp_pos0, bp_pos);
    }
    int n;
    mc::DoubleTable bp_pos = mc::dbl_aloc2d(n, 3);
    mc::DoubleTable3 orient = mc::dbl_aloc3d(n, 3, 3);
    mc::DoubleTable bp_pos0 = mc::dbl_aloc2d(n + 1, 3);
};

TEST(PhosphatePlacement, EqualsTheStepByStepFormulaBitForBit) {
    const int n = 300;
    const BentChain chain(n);
    const mc::DoubleTable& bp_pos0 = chain.bp_pos0;
    const mc::DoubleTable3& orient = chain.orient;

    for (const int k : {0, 1, 63, 64, 65, 127, 200, 298, 299}) {
        SCOPED_TRACE("first step " + std::to_string(k));
        mc::DoubleTable mid = mc::dbl_aloc2d(n, 3);
        mc::DoubleTable ph = mc::dbl_aloc2d(2 * n + 2, 3);
        mc::partial_ph_pos(n + 1, mid, bp_pos0, orient, mc::FibreConstants{}.phosphate_radius, ph, k);
        for (int j = 0; j < n; ++j) {
            double first[3] = {0.0, 0.0, 0.0};
            double second[3] = {0.0, 0.0, 0.0};
            if (j >= k) place_step(j, bp_pos0, orient, mc::FibreConstants{}.phosphate_radius, first, second);
            ASSERT_EQ(std::memcmp(ph[2 * j], first, sizeof first), 0) << "step " << j;
            ASSERT_EQ(std::memcmp(ph[2 * j + 1], second, sizeof second), 0) << "step " << j;
        }
    }
}

// The reduced beads' phosphates alone: the rows of steps stride m for the
// beads first .. beads - 1 (those inside the chain) carry the formula's bits,
// every other row keeps what it held. First beads across the chunks of 64,
// bead counts that leave one to three lanes of the last vector, a bead count
// beyond the chain, and a chain whose last step is a bead's; in the AVX2
// build (four beads a vector) and the baseline build (two).
TEST(PhosphatePlacement, ReducedBeadsAloneEqualTheFormulaAndLeaveTheOtherRows) {
    struct Case {
        int steps, stride, first, beads;
    };
    for (const Case c :
         {Case{300, 7, 0, 42}, Case{300, 7, 1, 42}, Case{300, 7, 31, 42}, Case{300, 7, 33, 1000},
          Case{295, 7, 0, 1000}, Case{300, 1, 40, 70}, Case{300, 1, 0, 200}, Case{300, 3, 5, 90},
          Case{300, 3, 5, 60}, Case{300, 7, 42, 42}, Case{300, 1, 3, 70}, Case{300, 1, 2, 69},
          Case{300, 1, 0, 67}, Case{300, 2, 0, 1}}) {
        for (const bool avx2 : {true, false}) {
            SCOPED_TRACE("steps " + std::to_string(c.steps) + " stride " +
                         std::to_string(c.stride) + " beads " + std::to_string(c.first) + " .. " +
                         std::to_string(c.beads) +
                         (avx2 ? " (AVX2 where the processor has it)" : " (baseline)"));
            const BentChain chain(c.steps);
            const double sentinel = -12345.0;
            mc::DoubleTable ph = mc::dbl_aloc2d(2 * c.steps + 2, 3);
            std::fill(ph.flat().begin(), ph.flat().end(), sentinel);
            mc::reduced_ph_pos(c.steps + 1, chain.bp_pos, chain.orient, mc::FibreConstants{}.phosphate_radius, ph,
                               c.first, c.beads, c.stride, avx2);
            int placed = 0;
            for (int j = 0; j < c.steps; ++j) {
                const bool bead_step =
                    j % c.stride == 0 && j / c.stride >= c.first && j / c.stride < c.beads;
                double first[3] = {sentinel, sentinel, sentinel};
                double second[3] = {sentinel, sentinel, sentinel};
                if (bead_step) {
                    place_step(j, chain.bp_pos0, chain.orient, mc::FibreConstants{}.phosphate_radius, first, second);
                    ++placed;
                }
                ASSERT_EQ(std::memcmp(ph[2 * j], first, sizeof first), 0) << "step " << j;
                ASSERT_EQ(std::memcmp(ph[2 * j + 1], second, sizeof second), 0) << "step " << j;
            }
            const int in_chain = (c.steps - 1) / c.stride + 1;
            EXPECT_EQ(placed, std::max(0, std::min(c.beads, in_chain) - c.first));
        }
    }
}

}  // namespace
