// Coarse-grained bodies placed on a rebuilt fibre: one centre per
// nucleosome core, two phosphates per step with their charges, the split of
// the base pairs into core and linker lists, and free particles.
//
// Inputs are the chain tables of mc/chain/chain.hpp (row k of bp_pos and bp_orient
// is base pair k + 1; the orientation columns are the base-pair axes) and
// bp_pos0, the origins with base pair 0 (the origin) in row 0. Core i
// (nucleosome position p_i) has its first base pair in row p_i + 147 i - 1
// and its steps at fibre steps p_i + 147 i .. p_i + 147 i + 145. Every routine
// assumes valid positions, which the drivers check (mc/fibre/fibre.hpp).
#pragma once

#include <array>
#include <span>

#include "mc/base/tables.hpp"

namespace mc {

/// Cosines and sines of the angular positions of the two phosphates of a
/// step, 249 and 111 degrees (converted with the single-precision pi).
inline constexpr double kPhosphateCos1 = -0.35836783664289285;
inline constexpr double kPhosphateSin1 = -0.9335804698363676;
inline constexpr double kPhosphateCos2 = -0.35836799987528745;
inline constexpr double kPhosphateSin2 = 0.9335804071773283;

/// nucl_centre[i] = bp_pos[k] + bp_orient[k] nucl_offset with k = p_i +
/// 147 i - 1: the centre of core i depends on its first base pair alone.
/// Offset in angstrom. Only cores first_core onwards are placed (the others
/// are left as they are). Allocates nothing; mc::Error when a table is too
/// small.
void nucl_positions(DoubleTable& nucl_centre, const DoubleTable3& bp_orient,
                    const DoubleTable& bp_pos, std::span<const double, 3> nucl_offset,
                    std::span<const int> nucl_pos, int first_core = 0);

/// The first core whose centre a rebuild of rows k onwards moves (the first
/// core i with p_i + 147 i - 1 >= k); nucl_pos.size() when none.
int first_moved_core(std::span<const int> nucl_pos, int k);

/// Places both phosphates of every step of a chain of n_bp base pairs
/// (steps 0 .. n_bp - 2). For base pair b, u_b is its x axis and v_b its
/// negated y axis (the identity's for base pair 0, columns 0 and 1 of row
/// b - 1 of bp_orient otherwise). For step j: ph_mid[j] = (bp_pos0[j] +
/// bp_pos0[j + 1]) 0.5; c_j = 0.5 u_(j+1) + (0.5 u_j . u_(j+1)) u_j and g_j =
/// 0.5 v_(j+1) + (0.5 v_j . v_(j+1)) v_j, each normalised; ph_xyz[2j] =
/// cos a1 r c_j + ph_mid[j] + sin a1 r g_j, ph_xyz[2j + 1] the same with a2.
/// Radius r in angstrom. Tables: bp_pos0 n_bp rows, bp_orient n_bp - 1,
/// ph_mid n_bp - 1, ph_xyz 2 (n_bp - 1) (3 columns used); mc::Error when
/// too small.
void ph_pos(int n_bp, DoubleTable& ph_mid, const DoubleTable& bp_pos0,
            const DoubleTable3& bp_orient, double radius, DoubleTable& ph_xyz);

/// ph_pos for the steps k .. n_bp - 2 alone (phosphates 2k onwards, ph_mid
/// rows k onwards), after a change of fibre step k; earlier rows are left as
/// they are. With k = 0 it is ph_pos. Allocates nothing.
void partial_ph_pos(int n_bp, DoubleTable& ph_mid, const DoubleTable& bp_pos0,
                    const DoubleTable3& bp_orient, double radius, DoubleTable& ph_xyz, int k);

/// The phosphates of the reduced phosphate beads alone: for m = first_bead
/// .. beads - 1 the two phosphates of step `stride` m (ph_xyz rows 2 stride m
/// and 2 stride m + 1), bit for bit as ph_pos places them; every other row
/// is left as it is, and the mid-points are not kept. The origins come from
/// the chain's bp_pos (base pair b > 0 in row b - 1, base pair 0 at the
/// origin: the values bp_pos0 holds), n_bp - 1 rows; bp_orient and ph_xyz
/// as for ph_pos. A bead whose step lies outside the chain of n_bp base
/// pairs is skipped. Placed four beads at a time where the processor has
/// AVX2 (two otherwise, or with avx2 false): the same bits either way.
/// Allocates nothing; mc::Error for a negative first bead or stride below 1,
/// or tables too small.
void reduced_ph_pos(int n_bp, const DoubleTable& bp_pos, const DoubleTable3& bp_orient,
                    double radius, DoubleTable& ph_xyz, int first_bead, int beads, int stride,
                    bool avx2 = true);

/// Run boundaries of flexible and core steps in fibre numbering: bound[0] =
/// 0, bound[2i + 1] = p_i + 147 i, bound[2i + 2] = p_i + 147 i + 146,
/// bound[2 no_nucl + 1] = len_all. Runs [bound[2s], bound[2s + 1]) are
/// flexible, [bound[2s + 1], bound[2s + 2]) core. Needs 2 no_nucl + 2 entries.
void index_nucl_dna(std::span<int> nucl_bound, std::span<const int> nucl_pos, int len_all);

/// Charges of the phosphates (elementary charges): for the runs t = 0 ..
/// bounds.size() - 2, phosphates bounds[t] .. bounds[t + 1] - 1 receive the
/// core charge when t is odd, the linker charge when t is even. `bounds`
/// are the run boundaries in phosphate numbering (index_nucl_dna doubled).
void charges_ph(std::span<double> ph_charge, std::span<const int> bounds, double linker_charge,
                double core_charge);

/// Splits the base pairs: rows p_i + 147 i .. p_i + 147 i + 145 of bp_pos and
/// bp_orient (core i after its first base pair) go in order to rows 146 i ..
/// of the core tables, every other row of 0 .. len_all - 1 in order to the
/// linker tables (len_all - 146 no_nucl rows).
void sep_nucl_dna(DoubleTable& linker_pos, DoubleTable3& linker_orient, DoubleTable& core_pos,
                  DoubleTable3& core_orient, const DoubleTable3& bp_orient,
                  const DoubleTable& bp_pos, std::span<const int> nucl_pos, int len_all);

/// Spreads `count` free particles uniformly over a cube of edge `edge`
/// (angstrom) around `centre`: each coordinate is (draw_uniform() - 0.5)
/// edge + centre, drawn x, y, z particle by particle.
void initial_fl_pos(int count, std::span<const double, 3> centre, DoubleTable& fl_pos, double edge);

}  // namespace mc
