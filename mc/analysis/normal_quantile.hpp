// The quantile function of the standard normal distribution.
#pragma once

namespace mc {

/// The x with Phi(x) = p for the standard normal distribution function Phi,
/// by Wichura's algorithm AS 241 (PPND16; Applied Statistics 37:477, 1988):
/// rational approximations of relative error about 1e-16. -inf for p = 0,
/// +inf for p = 1, NaN for p outside [0, 1] or NaN.
double normal_quantile(double p);

}  // namespace mc
