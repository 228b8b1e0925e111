#include "mc/base/cholesky.hpp"

#include <cmath>

namespace mc {

Cholesky6 cholesky6(const Matrix6x6& s) {
    Cholesky6 f;
    for (int i = 0; i < 6; ++i) {
        for (int j = 0; j <= i; ++j) {
            double sum = s[i][j];
            for (int k = 0; k < j; ++k) sum -= f.l[i][k] * f.l[j][k];
            if (i != j) {
                f.l[i][j] = sum / f.l[j][j];
            } else if (sum > 0.0 && std::isfinite(sum)) {
                f.l[i][i] = std::sqrt(sum);
            } else {
                // The row is left out: the rows before it are the factor's.
                f.l[i] = {};
                f.failed_row = i;
                return f;
            }
        }
    }
    return f;
}

}  // namespace mc
