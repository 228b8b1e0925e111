// The constants of the fibre model: every physical constant and setting in
// one value type, with the values of every run so far. FibreModel
// (fibre_model.hpp) carries them with the tables of one fibre.
//
// Units: distances in angstrom, energies in eV (pair terms) or kcal/mol
// (elastic terms), charges in elementary charges, temperature in kelvin.
#pragma once

#include <array>

#include "mc/fibre/distances.hpp"
#include "mc/fibre/interactions.hpp"
#include "mc/fibre/model_settings.hpp"
#include "mc/model/energy.hpp"
#include "mc/model/stretching_force.hpp"

namespace mc {

/// The constants of the fibre model with the values of every run so far,
/// and the settings a run may choose (model_settings.hpp).
struct FibreConstants {
    ModelSettings settings;

    // Thermal constants and units.
    double boltzmann_kcal = kBoltzmannKcal;      ///< kcal/(mol K), the elastic moves
    double boltzmann_ev = 8.639869565217391e-5;  ///< eV/K of the fibre's test: 0.00198717 / 23
    double kcal_per_ev = kKcalPerEv;             ///< kcal/mol per eV (23)

    // Coarse-grained bodies.
    int bead_stride = 7;  ///< base pairs per reduced bead (the phosphate bead: one step in 7)
    /// Phosphates per reduced phosphate bead: the two of one step in bead_stride.
    int phosphate_stride() const { return 2 * bead_stride; }
    double phosphate_radius = 10.25;  ///< distance of a phosphate from its step's mid-point
    /// Centre of a core in the frame of its first base pair.
    std::array<double, 3> nucl_offset{48.8457551, -0.01046939, 27.70510204};
    double bead_window = 10.0;       ///< base pairs around a core's DNA left out of its bead list
    double phosphate_window = 20.0;  ///< steps around a core's DNA left out of its phosphate list
    double linker_phosphate_charge = -1.0;
    double core_phosphate_charge = -1.0;
    int free_particles = 0;             ///< charged particles beside the fibre
    double free_particle_cube = 600.0;  ///< edge of the cube they start in
    double free_particle_charge = 1.0;

    // Pair potentials: every energy window is exclusive at both ends.
    double window_lower = 0.1;          ///< lower end of every energy window
    double lj_cut_off = 200.0;          ///< upper end of the Lennard-Jones windows
    double dh_cut_off = 200.0;          ///< upper end of the phosphate Debye-Hueckel window
    double nucl_dh_cut_off = 500.0;     ///< upper end of the nucleosome Debye-Hueckel window
    double well_depth = 0.0257;         ///< Lennard-Jones well depth of every pair, eV
    double bead_sigma = 20.0 / 1.55;    ///< bead and bead
    double bead_particle_sigma = 10.0;  ///< bead and free particle
    double nucl_sigma = 110.0 / 1.55;   ///< two nucleosomes
    double nucl_bead_sigma = 37.5 / 1.55;
    double nucl_particle_sigma = 55.0 / 1.55;
    double coulomb_k = 1.1126 * 1e-10;  ///< 4 pi epsilon_0, C^2 / (J m)
    /// Contact distances of the overlap test.
    OverlapThresholds overlap{20.0, 10.0, 55.0, 37.5, 55.0};

    /// The energy of the stretching load (settings.force) with the chain's
    /// end at z coordinate `z_end` (angstrom), in the unit of the fibre's
    /// Metropolis test: -F z_end in kcal/mol over kcal_per_ev, as the elastic
    /// energy enters the test, so that the load's Boltzmann factor exp(F
    /// z_end / k_B T) is a bare chain's at the same force and temperature.
    /// The elastic divisor does not divide it.
    double load_energy(double z_end) const {
        return load_energy_kcal(settings.force, z_end) / kcal_per_ev;
    }

    /// The constants of the bead and nucleosome Lennard-Jones sums.
    BeadLjParams bead_lj() const;
    NuclLjParams nucl_lj() const;
    /// The constants of the phosphate and nucleosome Debye-Hueckel sums.
    DhParams phosphate_dh() const;
    DhParams nucl_dh() const;
};

}  // namespace mc
