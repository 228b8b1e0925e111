// The move of the fibre cycle: the single-step mover (mc/model/movers.hpp)
// changes one flexible step of the conformation's parameters and applies
// the change without a test; the cycle's Metropolis test in eV follows.
#pragma once

#include <array>

#include "mc/base/tables.hpp"
#include "mc/fibre/conformation.hpp"
#include "mc/fibre/fibre_model.hpp"

namespace mc {

/// A move the cycle tries, with the elastic energy of the chain after it in
/// eV (the mover's total in kcal/mol divided by 23).
struct Trial {
    TrialMove move;
    double elastic_ev = 0.0;
};

class StepMover {
  public:
    /// A mover of the flexible steps of `model` (which must outlive it).
    explicit StepMover(const FibreModel& model);

    /// Draws one move from the conformation's parameters, whose elastic
    /// energy is `elastic` (kcal/mol), and applies it to them; a `full`
    /// move is a pre-start move. Makes the mover's draws.
    Trial draw(Conformation& c, double elastic, bool full);

  private:
    const FibreModel& model_;
    DoubleTable trial_;
    std::array<double, 6> step_size_{};
    std::array<double, 6> deviation_{};
};

}  // namespace mc
