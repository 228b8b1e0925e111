/*
 * Wraps the Monte Carlo step mover for the fibre cycle, lending it one scratch table that
 * successive draws reuse.
 */
#include "mc/fibre/step_mover.hpp"

#include "mc/model/movers.hpp"
#include "mc/model/sequence.hpp"

namespace mc {

StepMover::StepMover(const FibreModel& model)
    : model_(model), trial_(dbl_aloc2d(kStepParams, model.topology.flexible_steps())) {}

Trial StepMover::draw(Conformation& c, double elastic, bool full) {
    const SingleMoveResult move = monte_carlo_ind(
        1, model_.topology.flexible_steps(), c.mover_tables(trial_, step_size_, deviation_),
        elastic, 0.0, model_.boltzmann_kcal, model_.settings.temperature, MoverTest::apply_all);
    // The mover counts flexible steps only, so its index is mapped to the fibre's numbering, which
    // includes core steps.
    const TrialMove trial{move.moved_step, model_.topology.fibre_step(move.moved_step), full};
    return {trial, move.new_total_ev};
}

}  // namespace mc
