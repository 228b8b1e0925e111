// Checks that drawn step deviations follow a Gaussian of given covariance:
// each deviation d is whitened, z = L^-1 d with C = L L^T, so that over all
// samples (of steps with different covariances alike) z must have mean 0 and
// second moments equal to the identity, within their standard errors.
#pragma once

#include <array>
#include <string>

#include "tests/support/stiffness_inverse.hpp"

namespace testsupport {

class WhitenedMoments {
public:
    /// Adds the six deviations d of a step whose covariance is c.
    void add(const Matrix6& c, const double* d);

    long long count() const { return n_; }

    /// The largest deviation from the model, in standard errors: of the six
    /// means from 0 (error 1 / sqrt(n)) and of the 21 second moments from the
    /// identity (error sqrt((1 + delta_ab) / n)). Names it in `where`.
    double worst_error(std::string* where = nullptr) const;

private:
    long long n_ = 0;
    std::array<double, 6> sum_{};
    Matrix6 sum_sq_{};
};

}  // namespace testsupport
