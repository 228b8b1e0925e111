/*
 * Hands the fibre's constants and run settings to the pair-energy sums as parameter sets, filled
 * by position, so the order of values must follow the fields of each set.
 */
#include "mc/fibre/fibre_constants.hpp"

namespace mc {

BeadLjParams FibreConstants::bead_lj() const {
    return {window_lower, lj_cut_off, well_depth, bead_sigma, bead_particle_sigma};
}

NuclLjParams FibreConstants::nucl_lj() const {
    return {window_lower, lj_cut_off, well_depth,      well_depth,
            well_depth,   nucl_sigma, nucl_bead_sigma, nucl_particle_sigma};
}

DhParams FibreConstants::phosphate_dh() const {
    return {window_lower, dh_cut_off, settings.permittivity, settings.inverse_debye_length,
            coulomb_k};
}

// Differs from phosphate_dh() only in the upper end of the window.
DhParams FibreConstants::nucl_dh() const {
    return {window_lower, nucl_dh_cut_off, settings.permittivity, settings.inverse_debye_length,
            coulomb_k};
}

}  // namespace mc
