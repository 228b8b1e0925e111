#include "mc/fibre/interactions.hpp"

#include <cassert>
#include <cmath>

#include "mc/fibre/distances.hpp"

namespace mc {

namespace {

// Elementary charge in coulomb, and the joule-to-eV divisor formed from it.
constexpr double kCharge = 1.6;
// Kept apart from kCharge so that dh() can apply the two as separate factors. Floating-point
// multiplication is not associative, so folding them into one constant can change the last bits of
// an energy.
constexpr double kChargeScale = 1e-19;

// One pair of a sum: when lower < d < upper, evaluates the pair energy,
// stores it in `slot`, adds it to the sum and counts the pair.
template <class Potential>
inline void add_pair(double d, double lower, double upper, Potential potential, double& slot,
                     double& sum, int& count) {
    // Written as a negated conjunction so that a NaN distance is rejected too; d < lower || d >
    // upper would let it through, and would also admit the two end points.
    if (!(lower < d && d < upper)) return;
    const double e = potential(d);
    // Reached for accepted pairs only, so a slot outside the window keeps its value from an
    // earlier call. Adding up the table therefore matches the returned sum only if the table was
    // zeroed beforehand.
    slot = e;
    sum += e;
    ++count;
}

}  // namespace

double lj(double r, double epsilon, double sigma_rep, double sigma_att) {
    // With both sigmas equal to s, the energy is 0 at r = s and lowest, -epsilon, at r = 2^(1/6)
    // s; at r = 2s it is 4 epsilon (1/4096 - 1/64), about -0.062 epsilon. At r = 0 both powers are
    // infinite and their difference is NaN, which a window with lower >= 0 keeps out of the sums.
    return (epsilon * 4) * (std::pow(sigma_rep / r, 12.0) - std::pow(sigma_att / r, 6.0));
}

double dh(double r, double q1, double q2, double eps_r, double kappa, double k) {
    // Coulomb energy in joule, formed factor by factor in this order.
    double x = q1 * kCharge;
    x = x * kChargeScale;
    x = x * q2;
    x = x * kCharge;
    x = x * kChargeScale;
    x = x / (k * eps_r);
    x = x / r;
    // r is in angstrom while k is per metre, hence the factor 1e10. For unit charges at r = 10
    // with the default constants, x is now about 2.88e-21 J, or 0.0180 eV; the screening factor
    // exp(-1.03) = 0.357 leaves about 0.0064 eV.
    x = x * 1e10;
    // Screened, and turned from joule into eV.
    return std::exp((-kappa) * r) * x / (kCharge * kChargeScale);
}

double calc_lj(const DoubleTable& d_bead, DoubleTable& e_bead, int red_bp_all,
               const DoubleTable& d_bp_fl, DoubleTable& e_bp_fl, int n_fl, int stride,
               const BeadLjParams& p, PairCounts& counts) {
    assert(d_bead.rows() >= red_bp_all && e_bead.rows() >= red_bp_all);
    const auto bead = [&p](double d) { return lj(d, p.epsilon, p.sigma_bead, p.sigma_bead); };
    const auto particle = [&p](double d) {
        return lj(d, p.epsilon, p.sigma_particle, p.sigma_particle);
    };
    counts = {};
    double sum = 0.0;
    // Only the triangle above the diagonal is read and written, so a bead pair counts once: 4
    // beads give at most 6 pairs. Bead and particle terms alternate bead by bead, and this order
    // fixes the rounding of the sum.
    for (int i = 0; i < red_bp_all; ++i) {
        // Bead pairs, neighbours included.
        for (int j = i + 1; j < red_bp_all; ++j) {
            add_pair(d_bead[i][j], p.lower, p.upper, bead, e_bead[i][j], sum, counts.dna);
        }
        // The bead's base pair and each free particle.
        const int k = stride * i;
        // The particle tables are indexed by base pair, not by bead, so they need rows up to
        // stride x (red_bp_all - 1); rows between multiples of stride are not touched.
        for (int q = 0; q < n_fl; ++q) {
            add_pair(d_bp_fl[k][q], p.lower, p.upper, particle, e_bp_fl[k][q], sum,
                     counts.particle);
        }
    }
    return sum;
}

double calc_lj_nucl(int red_bp_all, int no_nucl, const DoubleTable& d_nucl,
                    const DoubleTable& d_nucl_bead, const DoubleTable& d_nucl_fl, int n_fl,
                    DoubleTable& e_nucl, DoubleTable& e_nucl_bead, DoubleTable& e_nucl_fl,
                    const NuclLjParams& p, NuclPairCounts& counts) {
    counts = {};
    // The counts are cleared before this return, so a call without cores reports zeros rather than
    // the previous call's counts, and no table is accessed.
    if (no_nucl <= 0) return 0.0;
    const auto nucl = [&p](double d) { return lj(d, p.epsilon_nucl, p.sigma_nucl, p.sigma_nucl); };
    const auto bead = [&p](double d) { return lj(d, p.epsilon_bead, p.sigma_bead, p.sigma_bead); };
    const auto particle = [&p](double d) {
        return lj(d, p.epsilon_particle, p.sigma_particle, p.sigma_particle);
    };
    double sum = 0.0;
    for (int i = 0; i < no_nucl; ++i) {
        // Nucleosome pairs; the zero diagonal drops out of the window.
        for (int j = i; j < no_nucl; ++j) {
            // Starting at j = i relies on p.lower being at least 0: a distance of 0 then fails
            // lower < d, and no core is paired with itself.
            add_pair(d_nucl[i][j], p.lower, p.upper, nucl, e_nucl[i][j], sum, counts.nucl);
        }
        // The core's packed bead list.
        for (int j = 0; j < red_bp_all; ++j) {
            add_pair(d_nucl_bead[i][j], p.lower, p.upper, bead, e_nucl_bead[i][j], sum, counts.dna);
        }
        // Free particles.
        for (int q = 0; q < n_fl; ++q) {
            add_pair(d_nucl_fl[i][q], p.lower, p.upper, particle, e_nucl_fl[i][q], sum,
                     counts.particle);
        }
    }
    return sum;
}

namespace {

// Phosphate-particle terms of the phosphate sums: reduced bead i through its
// reference phosphate stride x i.
void add_phosphate_particles(const DoubleTable& d_ph_fl, int stride, int n_fl,
                             std::span<const double> ph_charge, std::span<const double> fl_charge,
                             DoubleTable& e_ph_fl, const DhParams& p, int i, double& sum,
                             int& count) {
    for (int q = 0; q < n_fl; ++q) {
        // The potential runs only for distances inside the window, so the charges are looked up
        // just for accepted pairs. The charge index is stride x i, while the distance and energy
        // rows are plain i, unlike the base-pair rows in calc_lj().
        const auto pot = [&](double d) {
            return dh(d, ph_charge[stride * i], fl_charge[q], p.eps_r, p.kappa, p.k);
        };
        add_pair(d_ph_fl[i][q], p.lower, p.upper, pot, e_ph_fl[i][q], sum, count);
    }
}

}  // namespace

double calc_dh_MIN(const DoubleTable& d_ph, const IntTable& ph_partner, int red_ph, int stride,
                   std::span<const double> ph_charge, const DoubleTable& d_ph_fl, int n_fl,
                   std::span<const double> fl_charge, DoubleTable& e_ph, DoubleTable& e_ph_fl,
                   const DhParams& p, PairCounts& counts) {
    assert(d_ph.rows() >= red_ph && ph_partner.rows() >= red_ph && e_ph.rows() >= red_ph);
    counts = {};
    double sum = 0.0;
    for (int i = 0; i < red_ph; ++i) {
        // Bead i's reference phosphate and the nearer phosphate of bead j.
        const double q1 = ph_charge[stride * i];
        for (int j = i + 1; j < red_ph; ++j) {
            const auto pot = [&](double r) {
                // ph_partner holds an index straight into ph_charge, with no stride applied. It is
                // read only when the distance is accepted, so entries for pairs outside the window
                // are not used.
                return dh(r, q1, ph_charge[ph_partner[i][j]], p.eps_r, p.kappa, p.k);
            };
            add_pair(d_ph[i][j], p.lower, p.upper, pot, e_ph[i][j], sum, counts.dna);
        }
        // Passes the running sum by reference, so bead i's particle terms are added right after
        // its phosphate pairs and before bead i + 1 starts.
        add_phosphate_particles(d_ph_fl, stride, n_fl, ph_charge, fl_charge, e_ph_fl, p, i, sum,
                                counts.particle);
    }
    return sum;
}

namespace {

// The three classes of a nucleosome Debye-Hueckel sum; `columns` entries of
// each row of d_nucl_ph, the phosphate of each taken from `partner`.
double nucl_dh_sum(int no_nucl, const DoubleTable& d_nucl, const DoubleTable& d_nucl_ph,
                   const IntTable& partner, int columns, const DoubleTable& d_nucl_fl, int n_fl,
                   std::span<const double> nucl_charge, std::span<const double> ph_charge,
                   std::span<const double> fl_charge, DoubleTable& e_nucl, DoubleTable& e_nucl_ph,
                   DoubleTable& e_nucl_fl, const DhParams& p, NuclPairCounts& counts) {
    counts = {};
    if (no_nucl <= 0) return 0.0;
    double sum = 0.0;
    for (int i = 0; i < no_nucl; ++i) {
        const double q1 = nucl_charge[i];
        // Nucleosome pairs; the zero diagonal drops out of the window.
        for (int j = i; j < no_nucl; ++j) {
            const double q2 = nucl_charge[j];
            const auto pot = [&](double r) { return dh(r, q1, q2, p.eps_r, p.kappa, p.k); };
            add_pair(d_nucl[i][j], p.lower, p.upper, pot, e_nucl[i][j], sum, counts.nucl);
        }
        // The core's packed phosphate list.
        for (int c = 0; c < columns; ++c) {
            const auto pot = [&](double r) {
                return dh(r, q1, ph_charge[partner[i][c]], p.eps_r, p.kappa, p.k);
            };
            add_pair(d_nucl_ph[i][c], p.lower, p.upper, pot, e_nucl_ph[i][c], sum, counts.dna);
        }
        // Free particles.
        for (int q = 0; q < n_fl; ++q) {
            const double q2 = fl_charge[q];
            const auto pot = [&](double r) { return dh(r, q1, q2, p.eps_r, p.kappa, p.k); };
            add_pair(d_nucl_fl[i][q], p.lower, p.upper, pot, e_nucl_fl[i][q], sum, counts.particle);
        }
    }
    return sum;
}

}  // namespace

double calc_dh_nucl_MIN(int no_nucl, const DoubleTable& d_nucl, const DoubleTable& d_nucl_ph,
                        const IntTable& nucl_ph_partner, int red_ph, const DoubleTable& d_nucl_fl,
                        int n_fl, std::span<const double> nucl_charge,
                        std::span<const double> ph_charge, std::span<const double> fl_charge,
                        DoubleTable& e_nucl, DoubleTable& e_nucl_ph, DoubleTable& e_nucl_fl,
                        const DhParams& params, NuclPairCounts& counts) {
    return nucl_dh_sum(no_nucl, d_nucl, d_nucl_ph, nucl_ph_partner, red_ph, d_nucl_fl, n_fl,
                       nucl_charge, ph_charge, fl_charge, e_nucl, e_nucl_ph, e_nucl_fl, params,
                       counts);
}

}  // namespace mc
