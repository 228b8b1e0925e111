// The evaluation of a fibre conformation inside one Monte Carlo iteration:
// the steric overlap test and the four interaction energies. The cycle asks
// an engine for both; the reference engine runs the distance and energy
// routines of the model over the whole fibre, a faster engine may reuse what
// did not move, as long as it gives the same decisions, the same random
// draws and the same energies.
#pragma once

#include <memory>
#include <string>

#include "mc/fibre/fibre_system.hpp"

namespace mc {

/// The four interaction energies of a conformation, in eV.
struct InteractionEnergies {
    double bead_lj = 0.0;  ///< e_lj_bp_bpfl
    double bead_dh = 0.0;  ///< e_dh_ph_phfl
    double nucl_lj = 0.0;  ///< e_nucl_lj
    double nucl_dh = 0.0;  ///< e_nucl_dh
};

class FibreEngine {
public:
    virtual ~FibreEngine() = default;

    /// Overlap test of the working set, rebuilt from fibre step `changed`
    /// (from scratch when `full`); the nucleosome centres are placed. Makes
    /// the random draws of the nucleosome distances (one per core).
    virtual bool overlap(FibreSystem& s, int changed, bool full) = 0;

    /// The four interaction energies of the working set that passed the
    /// overlap test, with its phosphates placed. Makes the draw of the
    /// phosphate distances (one). `full` asks for an evaluation from scratch:
    /// the working set was rebuilt in full, or the cycle records the result
    /// (an energy row, the final energy of the run).
    virtual InteractionEnergies energies(FibreSystem& s, int changed, bool full) = 0;

    /// The trial evaluated last was accepted (its state is now the store set).
    virtual void accepted(FibreSystem& /*s*/, int /*changed*/) {}
    /// The trial evaluated last was discarded and the working set restored.
    virtual void discarded(FibreSystem& /*s*/, int /*changed*/) {}
    /// The working set and the store set were rebuilt from scratch.
    virtual void rebuilt(FibreSystem& /*s*/) {}

    /// Whether the engine reads only the phosphates of the reduced phosphate
    /// beads (the two phosphates of step kBeadStride m, m < red_ph). The
    /// cycle then places, saves and restores those alone and leaves the
    /// other phosphate rows unmaintained; otherwise it keeps every row. Such
    /// an engine reads the beads from rows kBeadStride m - 1 of bp_pos (and
    /// the origin from row 0 of bp_pos0) and leaves bp_pos0 as the last full
    /// build left it; the cycle must not read those rows of bp_pos0 then.
    /// It reads no frames (bp_orient) and no other rows of bp_pos: during
    /// the cycle the cores' base pairs are then kept only where the beads,
    /// those phosphates, the nucleosome centres and the next rebuild read
    /// them.
    virtual bool reduced_phosphates() const { return false; }

    /// The engine's name as FIBRESIM_ENGINE selects it.
    virtual std::string name() const = 0;
};

/// The engine that runs the distance tables and energy sums of the model in
/// full on every evaluation.
std::unique_ptr<FibreEngine> make_reference_engine();

/// The engine FIBRESIM_ENGINE selects: "fast" (also when unset or empty,
/// mc/engine/fast_engine.hpp) or "reference". Throws mc::Error naming the variable
/// and the accepted values for any other value.
std::unique_ptr<FibreEngine> make_engine_from_environment();

}  // namespace mc
