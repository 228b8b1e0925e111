// Thermal draws of step parameters: the exact Boltzmann distribution of the
// harmonic elastic energy of one step.
//
// The step energy reads the diagonal and the upper triangle of the stiffness
// K: E = sum_j 0.5 K_jj d_j^2 + sum_{j<k} K_jk d_j d_k = 0.5 d^T S d, with S
// the symmetric matrix that has K's diagonal and K's upper triangle on both
// sides (the lower triangle of K never counts). The Boltzmann weight
// exp(-E / kT) is then the Gaussian of mean 0 and covariance kT S^-1 in the
// deviations d from the equilibrium values, in the units of the tables
// (angstrom, degrees; K in kcal/mol per unit of the two parameters, kT in
// kcal/mol).
#pragma once

#include <array>
#include <vector>

#include "mc/base/cholesky.hpp"
#include "mc/base/random.hpp"
#include "mc/base/tables.hpp"
#include "mc/model/energy.hpp"

namespace mc {

/// kT at the temperature of every run, in kcal/mol (0.00198717 x 298).
inline constexpr double kThermalEnergy = kBoltzmannKcal * kTemperature;

/// The symmetric matrix S that the step energy uses: K's diagonal, and K's
/// upper triangle mirrored below it.
Matrix6x6 energy_matrix(const double* const* stiffness);

/// Draws the six parameters of steps from their thermal distribution. The
/// constructor factors S = L L^T (Cholesky) once for each step and keeps
/// A = sqrt(kT) L^-T; a draw then takes six standard normal numbers z
/// (draw_normal, z0 .. z5 in order, from the process-wide generator) and
/// gives d = A z, whose covariance A A^T = kT S^-1 is exactly the model's.
class ThermalSteps {
public:
    /// Factors the stiffness of steps 0 .. count - 1 of `stif`. Throws
    /// mc::Error "step <i>: the stiffness matrix is not positive definite,
    /// so the step has no thermal distribution" for a step whose S is not
    /// (or is not finite), and when kt is not positive.
    ThermalSteps(const DoubleTable3& stif, int count, double kt = kThermalEnergy);

    int steps() const { return static_cast<int>(transform_.size() / 21); }

    /// Column `step` of `helpars` becomes column `step` of `eq` plus a
    /// thermal deviation (six normal numbers from the process-wide generator).
    void draw(int step, const DoubleTable& eq, DoubleTable& helpars) const;

    /// Columns begin .. end - 1 drawn in this order, as draw(step) would one
    /// by one, through one generator cursor.
    void draw(int begin, int end, const DoubleTable& eq, DoubleTable& helpars) const;

    /// The same from a cursor the caller holds.
    void draw(GeneratorCursor& cursor, int begin, int end, const DoubleTable& eq,
              DoubleTable& helpars) const;

    /// The covariance kT S^-1 of the parameters of `step`, from the factor.
    Matrix6x6 covariance(int step) const;

private:
    /// Per step the 21 elements of the upper triangular A, row by row
    /// (A[i][i..5]).
    std::vector<double> transform_;
};

}  // namespace mc
