// Distances between the coarse-grained bodies of a fibre conformation and
// the steric overlap test that rejects a conformation before any energy is
// evaluated.
//
// Bodies: base pair k (row k of bp_pos0, base pair 0 at the origin); reduced
// bead i = base pair stride x i (stride 7); reduced phosphate bead i = the
// phosphates stride x i and stride x i + 1 of ph_xyz (stride 14, the two
// phosphates of one step), with phosphate stride x i as its reference point;
// one centre per nucleosome core; free particles.
//
// Core i (nucleosome position p_i, the number of linker base pairs before it)
// occupies base pairs c_i + 1 .. c_i + 147 with c_i = p_i + 147 i - 1.
//
// Free particles are paired with the reduced bodies: reduced bead i with base
// pair stride x i, reduced phosphate bead i with its reference phosphate, in
// the distance tables, the overlap test and the energy sums alike.
//
// Every consumer of a distance table ignores entries of kUnsetDistance or
// less, so entries that a routine never writes (kept at 0) never count.
// Distances in angstrom. The routines allocate nothing.
#pragma once

#include <cmath>
#include <span>

#include "mc/fibre/fibre_setup.hpp"
#include "mc/base/tables.hpp"

namespace mc {

/// Distance table entries at or below this value (angstrom) are unset.
inline constexpr double kUnsetDistance = 0.1;

/// Contact distances of the overlap test, in angstrom, in the order of the
/// test (the fibre model's are FibreConstants::overlap).
struct OverlapThresholds {
    double bead;           ///< reduced beads at least two beads apart
    double bp_particle;    ///< reduced bead and free particle
    double nucl;           ///< two nucleosome centres
    double nucl_bead;      ///< nucleosome centre and reduced bead
    double nucl_particle;  ///< nucleosome centre and free particle
};

/// Index just before the first base pair of core i: c_i = p_i + 147 i - 1.
inline int core_start(std::span<const int> nucl_pos, int i) {
    return nucl_pos[i] + kCoreBasePairs * i - 1;
}

/// True when base pair b lies inside the bead exclusion window of the core
/// that starts after base pair c: (int)(c - margin) <= b <= (int)(c + 147 +
/// margin), margin in base pairs. Such beads are left out of the core's list.
inline bool in_bead_window(int b, int c, double margin) {
    return static_cast<int>(c - margin) <= b && b <= static_cast<int>(c + kCoreBasePairs + margin);
}

/// True when reference phosphate t lies outside the phosphate exclusion
/// window of the core that starts after base pair c (steps c - margin .. c +
/// 147 + margin, compared in phosphate numbering as doubles).
inline bool outside_phosphate_window(int t, int c, double margin) {
    return t < 2.0 * (c - margin) || t > 2.0 * (c + kCoreBasePairs + margin);
}

/// x times x.
inline double pow2(double x) {
    return x * x;
}

/// Euclidean distance of two points given by their first three coordinates.
inline double dist(const double* a, const double* b) {
    return std::sqrt(pow2(a[0] - b[0]) + pow2(a[1] - b[1]) + pow2(a[2] - b[2]));
}

/// Refreshes bp_pos0 (n_bp rows) from the conformation: rows 1 .. n_bp - 1
/// take rows 0 .. n_bp - 2 of bp_pos; row 0 stays as it is (the origin).
void refresh_bp_pos0(int n_bp, DoubleTable& bp_pos0, const DoubleTable& bp_pos);

/// Bead distances of a chain of n_bp base pairs: refreshes bp_pos0, sets
/// d_bead[i][j] (j > i, stride x j < n_bp) to the distance of base pairs
/// stride x i and stride x j, and d_bp_fl[k][q] to the distance of base pair
/// k and free particle q for every base pair k < n_bp and q < n_fl.
/// Tables: bp_pos0 n_bp x 3+, bp_pos (n_bp - 1) x 3+, d_bead red_bp_all x
/// red_bp_all, d_bp_fl n_bp x n_fl, fl_pos n_fl x 3+ (checked in debug builds).
void positions(int n_bp, int n_fl, int stride, DoubleTable& bp_pos0, const DoubleTable& bp_pos,
               DoubleTable& d_bead, DoubleTable& d_bp_fl, const DoubleTable& fl_pos,
               int red_bp_all);

/// Nucleosome distances: refreshes bp_pos0, fills d_nucl[i][j] (j > i) with
/// the distances of the centres, draws and discards one random number per
/// core, then packs into row i of d_nucl_bead, from column 0 in bead order,
/// the distances from centre i to the reduced beads outside its exclusion
/// window, and fills d_nucl_fl[i][q] with the centre-particle distances.
/// A bead at base pair b is excluded when (int)(c_i - margin) <= b <=
/// (int)(c_i + 147 + margin). `margin` is in base pairs (10 in the fibre
/// programs). Returns the number of reduced beads walked, (int)((n_bp - 1) /
/// (double)stride). Tables: d_nucl no_nucl x no_nucl, d_nucl_bead no_nucl x
/// (beads), d_nucl_fl no_nucl x n_fl, nucl_centre no_nucl x 3+.
int nucl_dist(int n_bp, int no_nucl, int n_fl, int stride, DoubleTable& bp_pos0, double margin,
              const DoubleTable& nucl_centre, std::span<const int> nucl_pos,
              const DoubleTable& bp_pos, DoubleTable& d_nucl, DoubleTable& d_nucl_bead,
              DoubleTable& d_nucl_fl, const DoubleTable& fl_pos);

/// The steric overlap test. Runs positions() with its arguments, then
/// returns true when any of these holds (comparisons strict, entries of
/// kUnsetDistance or less ignored): two reduced beads at least two beads
/// apart closer than `thresholds.bead` (neighbouring beads are never
/// tested); a reduced bead and a free particle closer than
/// `thresholds.bp_particle`; a column j < red_bp_all of a core's packed bead
/// list below `thresholds.nucl_bead`; a core and a particle closer than
/// `thresholds.nucl_particle`; two centres closer than `thresholds.nucl`.
/// d_nucl, d_nucl_bead and d_nucl_fl are those that nucl_dist() filled.
bool check_olap(int n_bp, int n_fl, int stride, DoubleTable& bp_pos0, const DoubleTable& bp_pos,
                const OverlapThresholds& thresholds, DoubleTable& d_bead, DoubleTable& d_bp_fl,
                const DoubleTable& fl_pos, int no_nucl, const DoubleTable& d_nucl,
                const DoubleTable& d_nucl_bead, const DoubleTable& d_nucl_fl, int red_bp_all);

/// Phosphate distances, nearest-phosphate form, for a chain of n_bp base
/// pairs (T = 2 (n_bp - 1) phosphates in ph_xyz). For reduced phosphate
/// beads i < j (stride x j < T): d_ph[i][j] = the smaller of the distances
/// d1, d2 from phosphate stride x i to phosphates stride x j and stride x j +
/// 1, as (d1 + d2 - |d1 - d2|) / 2, and ph_partner[i][j] = stride x j when d1
/// < d2, else stride x j + 1. Then one random number is drawn and discarded.
/// d_ph_fl[i][q] = distance of phosphate stride x i and particle q. For core
/// i, the beads with reference phosphate t (t < T) where t < 2 (c_i -
/// margin) or t > 2 (c_i + 147 + margin) append, from column 0 of row i, the
/// smaller centre distance to phosphates t, t + 1 into d_nucl_ph and that
/// phosphate's index into nucl_ph_partner (t when strictly nearer, else t +
/// 1). `margin` is in steps (20 in the fibre programs).
/// Tables: d_ph and ph_partner red_ph x red_ph or larger, d_ph_fl red_ph x
/// n_fl, d_nucl_ph and nucl_ph_partner no_nucl x red_ph or wider.
void dist_ph_MIN(int n_bp, int n_fl, int stride, const DoubleTable& ph_xyz, DoubleTable& d_ph,
                 double margin, DoubleTable& d_ph_fl, const DoubleTable& fl_pos, int no_nucl,
                 std::span<const int> nucl_pos, DoubleTable& d_nucl_ph,
                 const DoubleTable& nucl_centre, IntTable& ph_partner, IntTable& nucl_ph_partner,
                 int red_ph);

}  // namespace mc
