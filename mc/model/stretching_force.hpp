// A constant stretching force on the end of a chain, and the energy of its
// load.
//
// The force F (piconewton) pulls the last base pair along the laboratory z
// axis while base pair 0 stays where every chain and fibre holds it (at the
// origin, with the identity frame). Its load has the potential energy
// -F z_end, z_end being the z coordinate (angstrom) of the last base pair's
// origin, and a Monte Carlo run at force F samples exp(-(E - F z_end) / k_B T).
//
// Units: 1 pN A = 1e-22 J. With the exact SI values of the Avogadro constant
// (6.02214076e23 per mol) and of the elementary charge (1.602176634e-19 C),
// and the thermochemical calorie (4.184 J):
//   1 pN A = 1e-22 x 6.02214076e23 / 4184 kcal/mol = 0.0143932619 kcal/mol
//          = 1e-22 / 1.602176634e-19 eV           = 6.241509074e-4 eV.
// The model's Boltzmann constant 0.00198717 kcal/(mol K) makes k_B T at 298 K
// 0.5921767 kcal/mol = 41.1426 pN A (4.114 pN nm).
#pragma once

namespace mc {

/// kcal/mol per pN A (exact constants, see above).
inline constexpr double kKcalPerPicoNewtonAngstrom = 1e-22 * 6.02214076e23 / 4184.0;
/// eV per pN A (exact constants, see above).
inline constexpr double kEvPerPicoNewtonAngstrom = 1e-22 / 1.602176634e-19;

/// The largest stretching force a run may set, in piconewton, either way
/// along z: far above where the double helix overstretches (about 65 pN),
/// beyond which the elastic model says nothing.
inline constexpr double kMaxForce = 1000.0;

/// The energy of the load, -F z_end, in kcal/mol, for a force F in
/// piconewton and the end's z coordinate in angstrom.
inline double load_energy_kcal(double force_pn, double z_end) {
    return -(force_pn * z_end) * kKcalPerPicoNewtonAngstrom;
}

/// k_B T in pN A for a Boltzmann constant in kcal/(mol K) and a
/// temperature in kelvin.
inline double thermal_energy_pn_angstrom(double boltzmann_kcal, double temperature) {
    return boltzmann_kcal * temperature / kKcalPerPicoNewtonAngstrom;
}

}  // namespace mc
