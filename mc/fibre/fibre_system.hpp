// The state of one fibre run beside its model (mc/fibre/fibre_model.hpp): the
// flexible-step parameters, the conformation (working set and store set),
// the coarse-grained bodies and the distance and energy tables. The fibre
// programs own one FibreSystem for the whole run.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "mc/base/tables.hpp"
#include "mc/chain/rebuild.hpp"
#include "mc/fibre/fibre_model.hpp"

namespace mc {

/// Stored energies before the first move (kcal/mol and eV alike).
inline constexpr double kStartEnergy = 1000000.0;

/// Every table of a fibre run, zero-filled, with the sizes of its model.
struct FibreSystem {
    /// The tables of a run of model `of`, which must outlive the system.
    explicit FibreSystem(const FibreModel& of);

    const FibreModel& model;
    const FibreSizes& sizes;
    std::span<const int> nucl_pos;

    // Flexible steps (itot_mc).
    DoubleTable helpars_mc;
    DoubleTable helpars_mc_saved;
    std::vector<double> step_energy;
    DoubleTable energy_work;
    DoubleTable mover_work;
    std::array<double, 6> step_sizes{};
    std::array<double, 6> deviation{};
    double initial_elastic_energy = 0.0;  ///< kcal/mol

    // Fibre steps (len_all): parameters, names, working set and store set.
    DoubleTable helpars_all;
    CharTable names_all;
    DoubleTable bp_pos, bp_pos_store;
    DoubleTable3 bp_orient, rot_mid, rot_step;
    DoubleTable3 bp_orient_store, rot_mid_store, rot_step_store;
    /// The cores that repeat core 0's steps (repeated_cores), found at every
    /// full build; the incremental rebuild reads their rotations there.
    std::vector<RepeatedSteps> repeated_core_steps;
    DoubleTable linker_pos, core_pos;
    DoubleTable3 linker_orient, core_orient;

    // Nucleosome centres.
    DoubleTable nucl_centre;

    // Base pairs with base pair 0, phosphates, free particles.
    DoubleTable bp_pos0;
    DoubleTable ph_mid;
    DoubleTable ph_xyz, ph_xyz_store;
    DoubleTable fl_pos;

    // Nucleosome pair tables (no_nucl x no_nucl), always allocated.
    DoubleTable d_nucl, e_nucl_lj, e_nucl_dh;

    /// Allocates (once) the dense distance and pair-energy tables below that
    /// the reference distance and energy routines fill: about 40 (L / 7)^2
    /// bytes, gigabytes for a long fibre, so only an engine that runs those
    /// routines asks for them. Until then they are empty.
    void allocate_pair_tables();
    bool pair_tables_allocated() const { return pair_tables_allocated_; }

    // Distance tables and the pair-energy tables that mirror them. Tables of
    // free-particle pairs have one column per particle.
    DoubleTable d_bead, e_bead;
    DoubleTable d_bp_fl, e_bp_fl;
    DoubleTable d_nucl_bead, d_nucl_fl, d_nucl_ph;
    DoubleTable e_nucl_bead_lj, e_nucl_fl_lj;
    DoubleTable e_nucl_ph_dh, e_nucl_fl_dh;
    DoubleTable d_ph, d_ph_fl, e_ph, e_ph_fl;
    IntTable ph_partner, nucl_ph_partner;

  private:
    bool pair_tables_allocated_ = false;
};

/// Takes the starting parameters and their energies as the state before the
/// first move; the conformation, the bodies and the distance tables are
/// clear.
void set_up_start(FibreSystem& s, const StartingParameters& start);

/// Clears the conformation, the bodies and the distance tables to zero and
/// returns the elastic energy of helpars_mc (kcal/mol).
double reset_conformation(FibreSystem& s);

/// The fibre of helpars_mc built in full in the working set: helpars_all
/// assembled, every step rebuilt, the nucleosome centres placed and the
/// base-pair origins (bp_pos0) refreshed.
void build_working_set(FibreSystem& s);

/// Sum of the per-step energies of the flexible steps, in step order.
double elastic_total(const FibreSystem& s);

}  // namespace mc
