// The state of one fibre run: its sizes, the model data read at set-up, the
// flexible-step tables, the conformation (working set and store set), the
// coarse-grained bodies and the distance and energy tables. The fibre
// programs own one FibreSystem for the whole run; every routine of the model
// works on its tables.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "mc/chain/rebuild.hpp"
#include "mc/fibre/fibre_setup.hpp"
#include "mc/model/sequence.hpp"
#include "mc/model/stiffness.hpp"
#include "mc/base/tables.hpp"

namespace mc {

/// Settings of the fibre model, the same in both fibre programs.
inline constexpr double kFibreBoltzmannEv = 8.639869565217391e-5;  ///< 0.00198717 / 23, eV/K
inline constexpr double kStartEnergy = 1000000.0;  ///< stored energies before the first move
inline constexpr int kBeadStride = 7;               ///< base pairs per reduced bead
inline constexpr int kPhosphateStride = 14;         ///< phosphates per reduced phosphate bead
inline constexpr double kNuclCharge = 6.0;          ///< elementary charges per nucleosome
inline constexpr double kLinkerPhosphateCharge = -1.0;
inline constexpr double kCorePhosphateCharge = -1.0;
inline constexpr int kFreeParticles = 0;
inline constexpr double kFreeParticleCube = 600.0;    ///< angstrom
inline constexpr double kNuclBeadMargin = 10.0;       ///< base pairs around a core's DNA
inline constexpr double kNuclPhosphateMargin = 20.0;  ///< steps around a core's DNA

/// Where the model data comes from: the sequence and positions files of the
/// command line; the type tables, the core and the initial parameters by
/// their fixed names in the working directory.
struct FibreInputs {
    std::string positions_path;
    std::string sequence_path;
    /// Print the positions as they are read, the derived sizes and the
    /// set-up energies (fibresim); fibresim_early keeps quiet.
    bool verbose = true;
};

/// Every table of a fibre run, zero-filled, with the sizes of the frame.
struct FibreSystem {
    FibreSystem(const FibreSizes& fibre_sizes, std::vector<int> positions);

    FibreSizes sizes;
    std::vector<int> nucl_pos;
    ParameterOrder param_order{0, 1, 2, 3, 4, 5};

    // Linker sequence (len_seq rows of capacity).
    CharTable names_link;
    DoubleTable3 stif_link;
    DoubleTable eq_link;

    // Step-type tables, and the tetranucleotide table read again for the junctions.
    StepTypeTable tetra{kTetraEntries};
    StepTypeTable di{kDiEntries};
    StepTypeTable junction_tetra{kTetraEntries};

    // Nucleosome core.
    DoubleTable helpars_nucl;
    CharTable names_nucl;
    int core_steps = 0;

    // Flexible steps (itot_mc).
    DoubleTable helpars_mc;
    DoubleTable helpars_mc_saved;
    DoubleTable eq_mc;
    DoubleTable3 stif_mc;
    CharTable names_mc;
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

    // Nucleosomes.
    DoubleTable nucl_centre;
    std::vector<int> nucl_bound;
    std::vector<int> ph_bound;
    std::vector<double> nucl_charge;
    std::array<double, 3> nucl_offset{};

    // Base pairs with base pair 0, phosphates, charges, free particles.
    DoubleTable bp_pos0;
    DoubleTable ph_mid;
    DoubleTable ph_xyz, ph_xyz_store;
    std::vector<double> ph_charge;
    DoubleTable fl_pos;
    std::vector<double> fl_charge;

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

/// Model set-up, in the order the fibre programs print it: parameter order,
/// linker names and per-step values, the junction table and the core, the
/// flexible-step tables, the initial parameters ("conf_fiber.dat") and the
/// initial elastic energy. With `combined_table_reader` the two type tables
/// are read by readss_tetra_di (fibresim_early). Prints "enertot" and the
/// two "num_red_mc" lines when inputs.verbose. Throws InputError for bad
/// model files.
void set_up_model(FibreSystem& s, const FibreInputs& inputs, int num_red_mc,
                  bool combined_table_reader);

/// Reads the model data without the initial parameters (fibreprep): the
/// flexible-step tables are built, helpars_mc is left at zero.
void read_model_data(FibreSystem& s, const FibreInputs& inputs, bool combined_table_reader);

/// Clears the conformation, the bodies and the distance tables to zero and
/// returns the elastic energy of helpars_mc (kcal/mol).
double reset_conformation(FibreSystem& s);

/// The fibre of helpars_mc built in full in the working set: helpars_all
/// assembled, every step rebuilt, the nucleosome centres placed and the
/// base-pair origins (bp_pos0) refreshed.
void build_working_set(FibreSystem& s);

/// Sum of the per-step energies of the flexible steps, in step order.
double elastic_total(const FibreSystem& s);

// ---------------------------------------------------------------------------

// The run frame, read before any table exists.

/// Reads the nucleosome positions; when verbose echoes each ("%d %d") and
/// prints "no_nucl %d". Throws InputError for a bad positions file.
std::vector<int> read_positions(const FibreInputs& inputs);

/// Measures the linker sequence, checks the positions against it and
/// returns the fibre sizes; when verbose prints them ("len_seq", "no_nucl",
/// "itot_mc", "len_all", "red_bp_all", "red_ph"). Throws InputError.
FibreSizes measure_fibre(const FibreInputs& inputs, const std::vector<int>& nucl_pos);

}  // namespace mc
