/*
 * Runs Monte Carlo moves on the elastic chain, keeping its total energy up to date without summing
 * over all steps. A proposal is built in the trial table, and only acceptance copies it to the
 * current table and the per-step energies. The total then changes by the difference of one step's
 * energy, so on entry it must equal the sum of those energies. Changing the order or number of
 * random draws changes the course of a run.
 */
#include "mc/model/movers.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "mc/model/energy.hpp"
#include "mc/base/errors.hpp"
#include "mc/base/random.hpp"
#include "mc/model/sequence.hpp"

namespace mc {

int propose_move(const MoverTables& t, int first, int count, double& local_energy) {
    // Choose the step; the cap keeps a draw of exactly 1 inside the range.
    const int k = first + static_cast<int>(std::min(draw_uniform(), 0.99999) * (count + 1e-9));

    // Starting from the current values wipes out what an earlier rejected proposal left in this
    // column.
    for (int j = 0; j < kStepParams; ++j) t.trial[j][k] = t.current[j][k];

    // One to three changes (four only for a draw of exactly 1); a parameter
    // may be drawn twice and is then changed twice.
    const int changes = static_cast<int>(draw_uniform() * 3 + 1);
    for (int c = 0; c < changes; ++c) {
        const double u = draw_uniform();
        // Up to 0.98 the product 6u is at most 5.88 and truncates to 0 .. 5. Above that the result
        // is fixed at 5, which also stops a draw of exactly 1 from giving index 6.
        const int p = u > 0.98 ? 5 : static_cast<int>(6 * u);
        // Stiffer parameters get smaller steps. For a stiffness of 0.1 the root is 1 and s is 12,
        // so the displacement below lies within 3.6 either way.
        const double s = 12 * std::sqrt(0.6 / (6 * t.stiffness[k][p][p]));
        t.step_size[p] = s;
        t.trial[p][k] += (2 * draw_uniform() - 1) * s * 0.3;
    }
    local_energy = energ(k, t.trial, t.equilibrium, t.stiffness, t.deviation);
    return k;
}

SingleMoveResult monte_carlo_ind(int moves, int n, const MoverTables& t, double current_total,
                                 double scratch, double kb, double temperature, MoverTest test) {
    // With no proposals the decision would stay at reject and the outer loop would never end.
    if (moves < 1) throw Error("monte_carlo_ind: the move count must be at least 1");
    draw_discard();

    double local = scratch;
    double new_total = current_total;
    int k = 0;
    Decision decision = Decision::reject;
    // Passes repeat until the last proposal of a pass is accepted.
    while (decision == Decision::reject) {
        for (int i = 1; i <= moves; ++i) {
            k = propose_move(t, 0, n, local);
            // Swaps one step's share of the total: with a total of 10, an old step energy of 2 and
            // a new one of 3, the rest is 8 and the new total 11.
            const double rest = current_total - t.step_energy[k];
            if (local < 0) std::printf("enex %lf\n", local);
            new_total = local + rest;

            decision = test == MoverTest::inside
                           ? metropolis(kb, temperature, current_total, new_total)
                           : Decision::accept;
            // A rejection at i = moves ends the pass with the decision still at reject, which
            // starts another pass. Moves accepted earlier stay applied.
            if (decision == Decision::reject) continue;

            accept_step(t, k, local);
            // Leaves before current_total is updated; the result is taken from new_total, which
            // belongs to this accepted move.
            if (i == moves) break;
            current_total = new_total;
        }
    }
    if (local < 0) std::printf("enertot %lf \n", new_total);
    return {new_total / kKcalPerEv, k};
}

double sweep_moves(int moves, int first, int count, const MoverTables& t, double current_total,
                   double scratch, double kb, double temperature, MoverTest test,
                   bool report_negative, MetropolisDraw draw) {
    // Each proposal overwrites this, so the value passed in matters only to the closing print when
    // moves is 0.
    double local = scratch;
    for (int i = 1; i <= moves; ++i) {
        const int k = propose_move(t, first, count, local);
        const double rest = current_total - t.step_energy[k];
        if (report_negative && local < 0) std::printf("enex %lf\n", local);
        const double new_total = local + rest;

        const Decision decision = test == MoverTest::inside
                                      ? metropolis(kb, temperature, current_total, new_total, draw)
                                      : Decision::accept;
        // After a rejection the total, the chain and its step energies are untouched, so the next
        // proposal starts from the same state.
        if (decision == Decision::accept) {
            accept_step(t, k, local);
            current_total = new_total;
        }
    }
    // The local energy is that of the last proposal, even a rejected one, while the total printed
    // covers accepted moves only.
    if (report_negative && local < 0) std::printf("enertot %lf \n", current_total);
    return current_total;
}

double monte_carlo(int moves, int n, const MoverTables& t, double current_total, double scratch,
                   double kb, double temperature, MoverTest test) {
    // This factor is close to but not equal to 1/23: a total of -230 gives about -9.988 here and
    // -10 from monte_carlo_ind.
    return sweep_moves(moves, 0, n, t, current_total, scratch, kb, temperature, test, true,
                       MetropolisDraw::uphill_only) *
           kSweepEvFactor;
}

}  // namespace mc
