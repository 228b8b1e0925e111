// The elastic moves of a bare chain under a constant stretching force on its
// last base pair (mc/model/stretching_force.hpp), with the chain's end kept
// by a ChainEndTree.
#pragma once

#include "mc/chain/end_tree.hpp"
#include "mc/model/movers.hpp"

namespace mc {

/// The sweep of sweep_moves (exactly `moves` proposals over steps first ..
/// first + count - 1, each tested) with a force of `force_pn` piconewton
/// along z on the last base pair: each proposal is tested at the Boltzmann
/// factor exp(-(E / D - F z_end) / k_B T), E the elastic energy, D the
/// elastic divisor and -F z_end the load's energy (kcal/mol), z_end from
/// `tree`, which must hold the chain of t.current and follows it. The test
/// is made as sweep_moves makes it at the temperature D T, on E + D (-F
/// z_end), so the divisor divides the elastic energy alone. The draws are
/// those of sweep_moves proposal by proposal, and the load adds nothing at
/// F = 0, so a run at zero force is sweep_moves' run at D T bit for bit.
/// Returns the final elastic energy in kcal/mol (the load not included).
/// Allocates nothing.
double sweep_moves_stretched(int moves, int first, int count, const MoverTables& t,
                             double current_total, double kb, double temperature,
                             double elastic_divisor, double force_pn, ChainEndTree& tree,
                             MetropolisDraw draw);

}  // namespace mc
