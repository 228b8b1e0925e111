// The evaluation of a fibre conformation inside one Monte Carlo iteration:
// the steric overlap test and the four interaction energies. The cycle asks
// an engine for both; the reference engine runs the distance and energy
// routines of the model over the whole fibre, a faster engine may reuse what
// did not move, as long as it gives the same decisions, the same random
// draws and the same energies. Engines read the model and the conformation
// and change neither.
#pragma once

#include <memory>
#include <string>

#include "mc/fibre/conformation.hpp"
#include "mc/fibre/fibre_model.hpp"

namespace mc {

/// The four interaction energies of a conformation, in eV.
struct InteractionEnergies {
    double bead_lj = 0.0;  ///< e_lj_bp_bpfl
    double bead_dh = 0.0;  ///< e_dh_ph_phfl
    double nucl_lj = 0.0;  ///< e_nucl_lj
    double nucl_dh = 0.0;  ///< e_nucl_dh
};

/// The total energy of a trial in eV, the elastic part `elastic` (eV) taken
/// as elastic / elastic_divisor, summed in the order of the fibre programs.
inline double total_energy(const InteractionEnergies& e, double elastic,
                           const ModelSettings& settings) {
    return e.bead_lj + e.bead_dh + elastic / settings.elastic_divisor + e.nucl_dh + e.nucl_lj;
}

class FibreEngine {
  public:
    virtual ~FibreEngine() = default;

    /// The rows of the conformation the engine reads: every row, or those
    /// of the bodies alone (the conformation keeps only those up to date).
    virtual RowUpkeep upkeep() const { return RowUpkeep::every_row; }

    /// Overlap test of the trial `move` in the working set of `c` (rebuilt
    /// in full for a full move), centres placed. Makes the random draws of
    /// the nucleosome distances (one per core).
    virtual bool overlap(const FibreModel& model, const Conformation& c, const TrialMove& move) = 0;

    /// The four interaction energies of the trial that passed the overlap
    /// test, its phosphates placed. Makes the draw of the phosphate
    /// distances (one). `full` asks for an evaluation from scratch: the
    /// trial was built in full, or the cycle records the result (an energy
    /// row, the final energy of the run).
    virtual InteractionEnergies energies(const FibreModel& model, const Conformation& c,
                                         const TrialMove& move, bool full) = 0;

    /// The trial evaluated last was accepted (its state is now the accepted
    /// conformation, in the working set).
    virtual void accepted(const FibreModel& /*model*/, const Conformation& /*c*/,
                          const TrialMove& /*move*/) {}
    /// The trial evaluated last was discarded.
    virtual void discarded(const TrialMove& /*move*/) {}
    /// The conformation was built in full (both sets equal).
    virtual void rebuilt(const FibreModel& /*model*/, const Conformation& /*c*/) {}

    /// The engine's name as FIBRESIM_ENGINE selects it.
    virtual std::string name() const = 0;
};

/// The engine FIBRESIM_ENGINE selects: "fast" (also when unset or empty,
/// mc/engine/fast_engine.hpp) or "reference" (mc/engine/reference_engine.hpp).
/// Throws mc::Error naming the variable and the accepted values for any
/// other value.
std::unique_ptr<FibreEngine> make_engine_from_environment();

}  // namespace mc
