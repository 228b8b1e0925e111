// The model of one fibre: the constants of the model (fibre_constants.hpp),
// the topology of the fibre and the tables read at set-up. The programs
// build one FibreModel and hold it const for the whole run; the engines,
// the kernels and the cycle read their constants here and nowhere else.
#pragma once

#include <cstdint>
#include <vector>

#include "mc/base/tables.hpp"
#include "mc/fibre/fibre_constants.hpp"
#include "mc/fibre/topology.hpp"
#include "mc/model/sequence.hpp"

namespace mc {

/// The model of one fibre: its constants, its topology, the flexible-step
/// tables and the core read at set-up, and the charges of its bodies.
struct FibreModel : FibreConstants {
    /// The constants with `settings`, the topology, and the charges of its
    /// bodies; the tables are allocated to their sizes and zero. With a salt
    /// (chosen.salt > 0) the inverse Debye length follows from it
    /// (apply_salt) and the Debye-Hueckel cut-offs from that
    /// (screened_cut_offs). Throws mc::Error as apply_salt does.
    FibreModel(Topology fibre, const ModelSettings& chosen = {});

    Topology topology;

    ParameterOrder param_order{0, 1, 2, 3, 4, 5};
    // Flexible steps (itot_mc): equilibrium values, stiffness and names.
    DoubleTable eq_mc;
    DoubleTable3 stif_mc;
    CharTable names_mc;
    // The nucleosome core: its step parameters and names.
    DoubleTable helpars_nucl;
    CharTable names_nucl;

    /// Per nucleosome and per phosphate (2 len_all), fixed by the topology.
    std::vector<double> nucl_charge;
    std::vector<double> ph_charge;
};

/// Reads every table of the model of `topology` (the step-type tables, the
/// junction table, the core, the flexible-step tables), in the order the
/// fibre programs read them. With `combined_table_reader` the two type
/// tables are read by readss_tetra_di (fibresim_early). Throws InputError
/// for bad model files.
FibreModel read_fibre_model(const FibreInputs& inputs, Topology topology,
                            bool combined_table_reader, const ModelSettings& settings = {});

/// The flexible-step parameters a run starts from, with their per-step
/// elastic energies (kcal/mol).
struct StartingParameters {
    DoubleTable parameters;           ///< 6 x itot_mc
    std::vector<double> step_energy;  ///< itot_mc
    double elastic_energy = 0.0;      ///< their sum, in step order
};

/// Reads the initial parameters ("conf_fiber.dat") and their energies. When
/// verbose prints "enertot" and the two "num_red_mc" lines. Throws
/// InputError for a bad file or an energy that is not finite.
StartingParameters read_starting_parameters(const FibreModel& model, bool verbose,
                                            std::int64_t num_red_mc);

/// The per-step elastic energies of `parameters` (kcal/mol) and their sum.
StartingParameters starting_parameters(const FibreModel& model, const DoubleTable& parameters);

}  // namespace mc
