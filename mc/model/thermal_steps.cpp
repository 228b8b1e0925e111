/*
 * Turns the stiffness matrix of each step into a packed triangular transform once, then uses it to
 * draw random step parameters cheaply. The constructor does the factoring and the checks; the draw
 * overloads all end in the one that takes a cursor, and covariance rebuilds the spread from the
 * same stored numbers. Later changes to the stiffness table have no effect on an existing object.
 */
#include "mc/model/thermal_steps.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "mc/base/cholesky.hpp"
#include "mc/base/errors.hpp"
#include "mc/base/normal_draws.hpp"
#include "mc/base/random.hpp"

namespace mc {

namespace {

// Position of A[i][j] (j >= i) among the 21 elements of an upper triangle
// packed row by row.
constexpr int upper(int i, int j) { return i * (11 - i) / 2 + j; }

}  // namespace

Matrix6x6 energy_matrix(const double* const* stiffness) {
    Matrix6x6 s{};
    for (int i = 0; i < 6; ++i) {
        for (int j = i; j < 6; ++j) s[i][j] = s[j][i] = stiffness[i][j];
    }
    return s;
}

ThermalSteps::ThermalSteps(const DoubleTable3& stif, int count, double kt)
    : transform_(21 * static_cast<std::size_t>(count)) {
    // The negated comparison also catches NaN; infinity needs the second test.
    if (!(kt > 0.0) || !std::isfinite(kt)) {
        throw Error("thermal draws need a positive kT, not " + std::to_string(kt));
    }
    if (count > 0 && (stif.extent0() < count || stif.extent1() != 6 || stif.extent2() != 6)) {
        throw Error("ThermalSteps: the stiffness table holds fewer than " + std::to_string(count) +
                    " matrices of 6 x 6");
    }
    const double sqrt_kt = std::sqrt(kt);
    for (int step = 0; step < count; ++step) {
        // Cholesky S = L L^T.
        const Cholesky6 factor = cholesky6(energy_matrix(stif[step]));
        if (!factor.positive_definite()) {
            throw Error("step " + std::to_string(step) +
                        ": the stiffness matrix is not positive definite, so the step has no "
                        "thermal distribution");
        }
        const Matrix6x6& l = factor.l;
        // L^-1 column by column (forward substitution), then A = sqrt(kT) L^-T.
        Matrix6x6 inv_l{};
        // Solves L x = e_c for each column c. Rows above c stay zero, since the inverse of a lower
        // triangle is lower triangular. The divisions rely on the positive definite check above.
        for (int c = 0; c < 6; ++c) {
            for (int i = c; i < 6; ++i) {
                double sum = i == c ? 1.0 : 0.0;
                for (int k = c; k < i; ++k) sum -= l[i][k] * inv_l[k][c];
                inv_l[i][c] = sum / l[i][i];
            }
        }
        double* a = transform_.data() + 21 * static_cast<std::size_t>(step);
        for (int i = 0; i < 6; ++i) {
            // The swapped indices transpose the inverse. For a diagonal element K = 4 without
            // coupling and kT = 1, L is 2 and A is 0.5, so the variance is 0.25 = kT / K.
            for (int j = i; j < 6; ++j) a[upper(i, j)] = sqrt_kt * inv_l[j][i];
        }
    }
}

void ThermalSteps::draw(int step, const DoubleTable& eq, DoubleTable& helpars) const {
    draw(step, step + 1, eq, helpars);
}

void ThermalSteps::draw(int begin, int end, const DoubleTable& eq, DoubleTable& helpars) const {
    GeneratorCursor cursor;
    draw(cursor, begin, end, eq, helpars);
}

void ThermalSteps::draw(GeneratorCursor& cursor, int begin, int end, const DoubleTable& eq,
                        DoubleTable& helpars) const {
    const NormalLayers& layers = normal_layers();
    for (int step = begin; step < end; ++step) {
        double z[6];
        // All six numbers are taken before use, step after step; another order would give each
        // step different numbers from the same generator state.
        for (double& value : z) value = draw_normal(cursor, layers);
        // d = A z, row by row from the diagonal on, written out.
        const double* a = transform_.data() + 21 * static_cast<std::size_t>(step);
        // The rows start at a[0], a[6], a[11], a[15], a[18] and a[20], which are upper(i, i); this
        // must change together with that packing.
        const double d[6] = {
            a[0] * z[0] + a[1] * z[1] + a[2] * z[2] + a[3] * z[3] + a[4] * z[4] + a[5] * z[5],
            a[6] * z[1] + a[7] * z[2] + a[8] * z[3] + a[9] * z[4] + a[10] * z[5],
            a[11] * z[2] + a[12] * z[3] + a[13] * z[4] + a[14] * z[5],
            a[15] * z[3] + a[16] * z[4] + a[17] * z[5],
            a[18] * z[4] + a[19] * z[5],
            a[20] * z[5],
        };
        // The old value in helpars is not read, so successive draws do not build on each other.
        for (int i = 0; i < 6; ++i) helpars[i][step] = eq[i][step] + d[i];
    }
}

Matrix6x6 ThermalSteps::covariance(int step) const {
    const double* a = transform_.data() + 21 * static_cast<std::size_t>(step);
    Matrix6x6 cov{};
    for (int i = 0; i < 6; ++i) {
        for (int j = 0; j < 6; ++j) {
            double sum = 0.0;
            // Starts at the larger index because A is zero left of its diagonal: element (1, 4)
            // sums only k = 4 and 5.
            for (int k = std::max(i, j); k < 6; ++k) sum += a[upper(i, k)] * a[upper(j, k)];
            cov[i][j] = sum;
        }
    }
    return cov;
}

}  // namespace mc
