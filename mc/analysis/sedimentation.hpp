// The sedimentation coefficient of a fibre with its linker DNA: the
// nucleosomes and beads of linker DNA as spheres of unequal friction and
// buoyant mass in the Kirkwood-Bloomfield estimate (Kirkwood J.G. (1954)
// J. Polym. Sci. 12:1; Bloomfield V., Dalton W.O., Van Holde K.E. (1967)
// Biopolymers 5:135, for subunits of unequal size):
//
//   s = sum_i m_i / (N_A f),
//   f = sum_i zeta_i / (1 + (6 pi eta sum_i zeta_i)^-1 sum_i sum_{j != i} zeta_i zeta_j / r_ij),
//
// with zeta_i = 6 pi eta R_i and m_i the buoyant mass. Written relative to a
// single nucleosome (s_1 = 11.1 S, R_n = 54.6 angstrom, the values of the
// nucleosome-only estimate, whose 109.2 is 2 R_n):
//
//   s = s_1 (M / m_n) (R_n / R) (1 + sum_{i != j} R_i R_j / (r_ij R)),
//
// M and R the sums of the buoyant masses and radii. The nucleosome's
// buoyant mass follows from s_1 and R_n in water at 20 C (eta = 1.002 mPa s):
// m_n = s_1 6 pi eta R_n N_A = 68.9 kg/mol. A base pair of DNA weighs 650
// g/mol at a partial specific volume of 0.55 mL/g (sodium DNA), buoyant
// 650 (1 - 0.55 x 0.9982) = 293 g/mol. The linker DNA is one bead of radius
// 10 angstrom (the B-DNA cylinder) on every 7th base pair outside the cores
// (the model's reduced beads), the linker's buoyant mass shared equally
// among them. With no linker DNA the estimate is the nucleosome-only one.
#pragma once

#include <span>

#include "mc/analysis/vec3.hpp"

namespace mc {

/// The constants of the estimate.
struct SedimentationBeads {
    double core_s = 11.1;               ///< Svedberg, one nucleosome
    double core_radius = 54.6;          ///< angstrom
    double dna_radius = 10.0;           ///< angstrom, a bead of linker DNA
    int dna_bead_stride = 7;            ///< base pairs between linker beads
    double viscosity = 1.002e-3;        ///< Pa s, water at 20 C
    double bp_mass = 650.0;             ///< g/mol per base pair
    double dna_specific_volume = 0.55;  ///< mL/g
    double water_density = 0.9982;      ///< g/mL at 20 C
};

/// The sedimentation coefficient (Svedberg) of the nucleosome centres and
/// the linker DNA of a snapshot: `origins` are all its base pairs (base
/// pair 0 first), `positions` the linker positions of the cores. NaN when
/// two spheres coincide. Throws mc::Error for no nucleosomes or a core
/// outside the base pairs.
double sedimentation_with_linkers(std::span<const Vec3> centres, std::span<const Vec3> origins,
                                  std::span<const int> positions,
                                  const SedimentationBeads& beads = {});

}  // namespace mc
