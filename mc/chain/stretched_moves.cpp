/*
 * Runs Metropolis trials on single steps, carrying the elastic total and the z of the chain's end
 * side by side; the load enters only the energies compared, and an accepted move advances tables,
 * tree and both running values together.
 */
#include "mc/chain/stretched_moves.hpp"

#include "mc/model/energy.hpp"
#include "mc/model/stretching_force.hpp"

namespace mc {

double sweep_moves_stretched(int moves, int first, int count, const MoverTables& t,
                             double current_total, double kb, double temperature,
                             double elastic_divisor, double force_pn, ChainEndTree& tree,
                             MetropolisDraw draw) {
    // The test's energies at D T with the load's times D, which is nothing
    // at zero force.
    const double sampled_temperature = temperature * elastic_divisor;
    // The test divides by D T, so the load is multiplied by D beforehand: with D = 2, (E + 2 L) /
    // 2 T leaves E / 2 T + L / T.
    const auto with_load = [force_pn, elastic_divisor](double elastic, double z_end) {
        return force_pn == 0.0 ? elastic
                               : elastic + elastic_divisor * load_energy_kcal(force_pn, z_end);
    };
    double current_z = tree.end()[2];
    double local = 0.0;
    for (int i = 1; i <= moves; ++i) {
        const int k = propose_move(t, first, count, local);
        // Only step k's share changes: a total of 10 with 3 replaced by 5 gives 5 + (10 - 3) = 12.
        const double new_total = local + (current_total - t.step_energy[k]);
        const double trial_z = tree.propose(k, t.trial)[2];

        const Decision decision =
            metropolis(kb, sampled_temperature, with_load(current_total, current_z),
                       with_load(new_total, trial_z), draw);
        // A rejected trial needs no undo call here; the total and z simply keep their values.
        if (decision == Decision::accept) {
            accept_step(t, k, local);
            tree.commit();
            current_total = new_total;
            current_z = trial_z;
        }
    }
    return current_total;
}

}  // namespace mc
