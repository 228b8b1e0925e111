// Lennard-Jones and Debye-Hueckel energies of a fibre conformation: a pair
// potential evaluated over every entry of a distance table (mc/fibre/distances.hpp)
// that lies inside a distance window, with the pair energy stored in a table
// of the same shape, and the sum and the pair count of each class returned.
//
// Units: distances in angstrom, energies in electron volts, charges in
// elementary charges. Every window is exclusive at both ends (lower < d <
// upper); an entry outside it adds nothing, is not counted and leaves its
// energy table entry as it was. Sums start at 0 and add the pair energies in
// loop order. Free particles pair with reduced bead i through base pair
// stride x i and with reduced phosphate bead i through phosphate stride x i.
// The routines allocate nothing.
#pragma once

#include <span>

#include "mc/base/tables.hpp"

namespace mc {

/// Lennard-Jones energy (eV) at distance r (angstrom): (4 epsilon) x
/// ((sigma_rep / r)^12 - (sigma_att / r)^6), well depth epsilon in eV.
double lj(double r, double epsilon, double sigma_rep, double sigma_att);

/// Debye-Hueckel energy (eV) of charges q1, q2 (elementary charges) at
/// distance r (angstrom), relative permittivity eps_r, inverse screening
/// length kappa (1/angstrom) and k = 4 pi epsilon_0 (C^2 / (J m)); the
/// elementary charge is taken as 1.6e-19 C.
double dh(double r, double q1, double q2, double eps_r, double kappa, double k);

/// Lennard-Jones constants of the bead sum (the fibre model's are
/// FibreConstants::bead_lj()).
struct BeadLjParams {
    double lower;           ///< angstrom, exclusive
    double upper;           ///< angstrom, exclusive (lj_cut_up)
    double epsilon;         ///< eV, for beads and particles
    double sigma_bead;      ///< angstrom
    double sigma_particle;  ///< angstrom
};

/// Lennard-Jones constants of the nucleosome sum (FibreConstants::nucl_lj()).
struct NuclLjParams {
    double lower;
    double upper;
    double epsilon_nucl;
    double epsilon_bead;
    double epsilon_particle;
    double sigma_nucl;
    double sigma_bead;
    double sigma_particle;
};

/// Debye-Hueckel constants (FibreConstants::phosphate_dh() and nucl_dh()).
struct DhParams {
    double lower;   ///< angstrom, exclusive
    double upper;   ///< angstrom, exclusive (dh_cut_up)
    double eps_r;   ///< relative permittivity
    double kappa;   ///< inverse screening length, 1/angstrom
    double k;       ///< 4 pi epsilon_0, C^2 / (J m)
};

/// Pair counts of a DNA sum: DNA-DNA pairs and DNA-particle pairs.
struct PairCounts {
    int dna = 0;
    int particle = 0;
};

/// Pair counts of a nucleosome sum.
struct NuclPairCounts {
    int nucl = 0;      ///< nucleosome-nucleosome
    int dna = 0;       ///< nucleosome-bead or nucleosome-phosphate
    int particle = 0;  ///< nucleosome-particle
};

/// Bead Lennard-Jones energy e_lj_bp_bpfl: for each reduced bead i, the
/// entries d_bead[i][j], j > i (neighbouring beads included), with
/// sigma_bead, then its particle terms d_bp_fl[stride x i][q] with
/// sigma_particle. Energies go to e_bead[i][j] and e_bp_fl[stride x i][q].
double calc_lj(const DoubleTable& d_bead, DoubleTable& e_bead, int red_bp_all,
               const DoubleTable& d_bp_fl, DoubleTable& e_bp_fl, int n_fl, int stride,
               const BeadLjParams& params, PairCounts& counts);

/// Nucleosome Lennard-Jones energy e_nucl_lj: for each core i, d_nucl[i][j]
/// for j = i .. no_nucl - 1, columns 0 .. red_bp_all - 1 of row i of
/// d_nucl_bead, then columns 0 .. n_fl - 1 of d_nucl_fl, each class with its
/// epsilon and sigma. With no cores the sum and the counts are 0.
double calc_lj_nucl(int red_bp_all, int no_nucl, const DoubleTable& d_nucl,
                    const DoubleTable& d_nucl_bead, const DoubleTable& d_nucl_fl, int n_fl,
                    DoubleTable& e_nucl, DoubleTable& e_nucl_bead, DoubleTable& e_nucl_fl,
                    const NuclLjParams& params, NuclPairCounts& counts);

/// Phosphate Debye-Hueckel energy e_dh_ph_phfl, nearest-phosphate form: for
/// each reduced phosphate bead i and j > i, d_ph[i][j] with the charges
/// ph_charge[stride x i] and ph_charge[ph_partner[i][j]], then the particle
/// terms d_ph_fl[i][q] with ph_charge[stride x i] and fl_charge[q].
double calc_dh_MIN(const DoubleTable& d_ph, const IntTable& ph_partner, int red_ph, int stride,
                   std::span<const double> ph_charge, const DoubleTable& d_ph_fl, int n_fl,
                   std::span<const double> fl_charge, DoubleTable& e_ph, DoubleTable& e_ph_fl,
                   const DhParams& params, PairCounts& counts);

/// Nucleosome Debye-Hueckel energy e_nucl_dh, nearest-phosphate form: for
/// each core i, d_nucl[i][j] (j = i .. no_nucl - 1) with nucl_charge[i] and
/// nucl_charge[j]; columns 0 .. red_ph - 1 of d_nucl_ph with nucl_charge[i]
/// and the charge of the phosphate at the same position of nucl_ph_partner;
/// columns 0 .. n_fl - 1 of d_nucl_fl with fl_charge[q]. With no cores the
/// sum and the counts are 0.
double calc_dh_nucl_MIN(int no_nucl, const DoubleTable& d_nucl, const DoubleTable& d_nucl_ph,
                        const IntTable& nucl_ph_partner, int red_ph, const DoubleTable& d_nucl_fl,
                        int n_fl, std::span<const double> nucl_charge,
                        std::span<const double> ph_charge, std::span<const double> fl_charge,
                        DoubleTable& e_nucl, DoubleTable& e_nucl_ph, DoubleTable& e_nucl_fl,
                        const DhParams& params, NuclPairCounts& counts);

}  // namespace mc
