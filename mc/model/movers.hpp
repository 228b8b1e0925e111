// Monte Carlo movers of the elastic chain: one move picks a step, perturbs one
// to three of its parameters by amounts scaled to the step's stiffness and
// re-evaluates that step's energy only.
//
// Draw order of one proposal (it fixes the random stream of a run): the step,
// the number of changes, then per change the parameter and the displacement,
// then the Metropolis draw when a test is made.
#pragma once

#include <span>

#include "mc/model/model_variant.hpp"
#include "mc/base/tables.hpp"
#include "mc/model/sequence.hpp"

namespace mc {

/// Whether a mover makes the Metropolis test itself or applies every move
/// and leaves the test to the caller.
enum class MoverTest { inside, apply_all };

/// Factor by which the sweep movers convert kcal/mol to eV.
inline constexpr double kSweepEvFactor = 0.043424;

/// The chain a mover changes; every table is owned by the caller.
struct MoverTables {
    std::span<double> step_energy;  ///< per-step energies (kcal/mol), updated on acceptance
    DoubleTable& trial;             ///< work table: the moved step's proposed parameters
    DoubleTable& current;           ///< the chain's parameters, changed on acceptance
    std::span<double, 6> step_size;  ///< per parameter, the last step size computed
    const DoubleTable& equilibrium;
    const DoubleTable3& stiffness;
    std::span<double, 6> deviation;  ///< the moved step's deviations (out)
};

/// One proposal for a step drawn from first .. first + count - 1: copies the
/// step into the trial table and perturbs one to three of its parameters by
/// (2u - 1) x 0.3 x s, s = 12 sqrt(0.6 / (6 K_pp)) (stored as step size p).
/// Returns the step; writes its energy in the trial state (kcal/mol) to
/// `local_energy` and its deviations to t.deviation.
int propose_move(const MoverTables& t, int first, int count, double& local_energy);

/// Applies the proposal of step k (its column of the trial table) to the
/// chain, with its energy `local_energy` (kcal/mol).
inline void accept_step(const MoverTables& t, int k, double local_energy) {
    for (int j = 0; j < kStepParams; ++j) t.current[j][k] = t.trial[j][k];
    t.step_energy[k] = local_energy;
}

/// Result of the single-step mover.
struct SingleMoveResult {
    double new_total_ev;  ///< the new total energy divided by 23
    int moved_step;       ///< index of the step moved last
};

/// The single-step mover: `moves` proposals per pass over steps 0 .. n - 1,
/// repeated until the last proposal of a pass is accepted (MoverTest::inside),
/// or exactly `moves` applied proposals (MoverTest::apply_all). One draw is made and
/// discarded on entry. `current_total` is the chain's energy in kcal/mol;
/// `scratch` stands for the moved step's energy. Prints "enex" for a
/// negative local energy and "enertot" when the last one is negative.
/// Throws mc::Error when moves < 1.
SingleMoveResult monte_carlo_ind(int moves, int n, const MoverTables& t, double current_total,
                                 double scratch, double kb, double temperature, MoverTest test);

/// The sweep: exactly `moves` proposals over steps 0 .. n - 1, each tested
/// or applied. Returns the final total x 0.043424.
double monte_carlo(int moves, int n, const MoverTables& t, double current_total, double scratch,
                   double kb, double temperature, MoverTest test);

/// The sweep core shared by the sweep mover and the bare-chain program:
/// returns the final total in kcal/mol. `report_negative` prints the "enex"
/// and "enertot" lines; `draw` is the Metropolis draw policy.
double sweep_moves(int moves, int first, int count, const MoverTables& t, double current_total,
                   double scratch, double kb, double temperature, MoverTest test,
                   bool report_negative, MetropolisDraw draw);

}  // namespace mc
