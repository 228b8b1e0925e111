#include "mc/model/thermal_steps.hpp"

#include <cmath>
#include <string>

#include "mc/base/errors.hpp"
#include "mc/base/random.hpp"

namespace mc {

namespace {

// Position of L[i][j] (j <= i) among the 21 elements of a packed factor.
constexpr int packed(int i, int j) { return i * (i + 1) / 2 + j; }

}  // namespace

Matrix6x6 energy_matrix(const double* const* stiffness) {
    Matrix6x6 s{};
    for (int i = 0; i < 6; ++i) {
        for (int j = i; j < 6; ++j) s[i][j] = s[j][i] = stiffness[i][j];
    }
    return s;
}

ThermalSteps::ThermalSteps(const DoubleTable3& stif, int count, double kt)
    : kt_(kt), sqrt_kt_(std::sqrt(kt)), factor_(21 * static_cast<std::size_t>(count)) {
    if (!(kt > 0.0) || !std::isfinite(kt)) {
        throw Error("thermal draws need a positive kT, not " + std::to_string(kt));
    }
    if (count > 0 && (stif.extent0() < count || stif.extent1() != 6 || stif.extent2() != 6)) {
        throw Error("ThermalSteps: the stiffness table holds fewer than " + std::to_string(count) +
                    " matrices of 6 x 6");
    }
    for (int step = 0; step < count; ++step) {
        const Matrix6x6 s = energy_matrix(stif[step]);
        double* l = factor_.data() + 21 * static_cast<std::size_t>(step);
        for (int i = 0; i < 6; ++i) {
            for (int j = 0; j <= i; ++j) {
                double sum = s[i][j];
                for (int k = 0; k < j; ++k) sum -= l[packed(i, k)] * l[packed(j, k)];
                if (i == j) {
                    if (!(sum > 0.0) || !std::isfinite(sum)) {
                        throw Error("step " + std::to_string(step) +
                                    ": the stiffness matrix is not positive definite, so the "
                                    "step has no thermal distribution");
                    }
                    l[packed(i, i)] = std::sqrt(sum);
                } else {
                    l[packed(i, j)] = sum / l[packed(j, j)];
                }
            }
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
    for (int step = begin; step < end; ++step) {
        double z[6];
        for (int k = 0; k < 6; k += 2) {
            const std::array<double, 2> pair = draw_normal_pair(cursor);
            z[k] = pair[0];
            z[k + 1] = pair[1];
        }
        // Back substitution in L^T d = sqrt(kT) z (L^T[i][j] = L[j][i]).
        const double* l = factor_.data() + 21 * static_cast<std::size_t>(step);
        double d[6];
        for (int i = 5; i >= 0; --i) {
            double sum = sqrt_kt_ * z[i];
            for (int j = i + 1; j < 6; ++j) sum -= l[packed(j, i)] * d[j];
            d[i] = sum / l[packed(i, i)];
        }
        for (int j = 0; j < 6; ++j) helpars[j][step] = eq[j][step] + d[j];
    }
}

Matrix6x6 ThermalSteps::covariance(int step) const {
    // S^-1 = L^-T L^-1: invert L column by column (forward substitution).
    const double* l = factor_.data() + 21 * static_cast<std::size_t>(step);
    Matrix6x6 inv_l{};  // inv_l[i][c] = (L^-1)[i][c]
    for (int c = 0; c < 6; ++c) {
        for (int i = c; i < 6; ++i) {
            double sum = i == c ? 1.0 : 0.0;
            for (int k = c; k < i; ++k) sum -= l[packed(i, k)] * inv_l[k][c];
            inv_l[i][c] = sum / l[packed(i, i)];
        }
    }
    Matrix6x6 cov{};
    for (int a = 0; a < 6; ++a) {
        for (int b = 0; b < 6; ++b) {
            double sum = 0.0;
            for (int k = 0; k < 6; ++k) sum += inv_l[k][a] * inv_l[k][b];
            cov[a][b] = kt_ * sum;
        }
    }
    return cov;
}

}  // namespace mc
