/*
 * Pools steps of unlike covariance by whitening each deviation and keeping only running sums, from
 * which worst_error works out one figure in standard errors.
 */
#include "tests/support/whitened_moments.hpp"

#include <cmath>

#include "mc/base/cholesky.hpp"

namespace testsupport {

void WhitenedMoments::add(const Matrix6& c, const double* d) {
    // Cholesky factor of c, then z = L^-1 d by forward substitution.
    const mc::Cholesky6 factor = mc::cholesky6(c);
    const Matrix6& l = factor.l;
    double z[6];
    for (int i = 0; i < 6; ++i) {
        double s = d[i];
        for (int k = 0; k < i; ++k) s -= l[i][k] * z[k];
        z[i] = s / l[i][i];
    }
    ++n_;
    for (int a = 0; a < 6; ++a) {
        sum_[a] += z[a];
        for (int b = 0; b < 6; ++b) sum_sq_[a][b] += z[a] * z[b];
    }
}

double WhitenedMoments::worst_error(std::string* where) const {
    // Needs at least one added sample: with n 0 the quotients are NaN, no comparison below holds
    // and the result stays 0.
    const double n = static_cast<double>(n_);
    double worst = 0.0;
    for (int a = 0; a < 6; ++a) {
        const double e = std::fabs(sum_[a] / n) * std::sqrt(n);
        if (e > worst) {
            worst = e;
            if (where) *where = "mean of " + std::to_string(a);
        }
        for (int b = a; b < 6; ++b) {
            const double expected = a == b ? 1.0 : 0.0;
            // The square of a standard normal has variance 2, the product of two independent ones
            // 1: at n = 200 the errors are 0.1 and 0.0707.
            const double error = std::sqrt((1.0 + expected) / n);
            const double e2 = std::fabs(sum_sq_[a][b] / n - expected) / error;
            if (e2 > worst) {
                worst = e2;
                if (where) *where = "moment " + std::to_string(a) + "," + std::to_string(b);
            }
        }
    }
    return worst;
}

}  // namespace testsupport
