// Incremental rebuild of the chain after a move of one step, the copies
// between the working set and the store set of the last accepted chain, and
// three further rebuilds (without caches, partial, rigid).
//
// Working set: bp_pos, bp_orient, rot_mid, rot_step (mc/chain/chain.hpp) and the
// phosphates ph_xyz (mc/fibre/bodies.hpp); the store set has the same tables.
// The incremental rebuild rests on one invariant: for every step j other than
// the changed one, row j of rot_mid and rot_step holds the rotations of step
// j's current parameters. The save and restore protocol keeps it:
// 1. after a full build and the phosphate placement, copy every row of the
//    working set into the store set;
// 2. after a move at fibre step k that is rejected, copy rows k .. n - 1 of
//    the orientations and origins, row k of both caches and, once the
//    phosphates were placed, phosphate rows 2k onwards from the store set back
//    into the working set;
// 3. after an accepted move, copy the same rows from the working set into
//    the store set.
#pragma once

#include <span>

#include "mc/chain/chain.hpp"
#include "mc/base/tables.hpp"

namespace mc {

/// Steps first .. first + count - 1 whose parameters (columns of helpars)
/// and cached rotations equal, bit for bit, those of steps source ..
/// source + count - 1: the rigid cores of a fibre, all built from one core.
/// The walk reads such steps from their source, a few kilobytes that stay in
/// the cache, in place of their own rows.
struct RepeatedSteps {
    int first = 0;
    int count = 0;
    int source = 0;
};

/// Rebuilds rows k .. n - 1 of the chain after a change of step k
/// (0 <= k < n): recomputes the rotations of step k (rows k of rot_mid and
/// rot_step) and walks on from base pair k (row k - 1, or the origin) with
/// the cached rotations of the later steps. Under the invariant above the
/// result equals cart_rec_old of the current parameters bit for bit.
/// Allocates nothing. Throws mc::Error when k is outside 0 .. n - 1, order
/// is not 3 or a table is too small.
void end_to_end_dist_fast(int n, int k, int order, const DoubleTable& helpars, DoubleTable& bp_pos,
                          DoubleTable3& bp_orient, DoubleTable3& rot_mid, DoubleTable3& rot_step);

/// The same rebuild, reading the steps of `repeats` (in increasing order of
/// `first`, disjoint, each source run inside the chain) from their source
/// rows; same result bit for bit. With frame_stride > 0 it writes, after
/// row k, only the base pairs (frames and origins) of rows frame_stride m -
/// 1 and frame_stride m, of the row before each run and of each run's last
/// row (and maybe some others): a caller that reads no others saves most of
/// the writes, complete_row() writes a row before the next rebuild starts
/// there, and complete_base_pairs() fills in the rest when needed.
/// Throws mc::Error, besides the cases above, when the repeats are out of
/// order or out of range, or k lies inside one or inside its source (a
/// changed step repeats nothing and is repeated by nothing), or frame_stride
/// is negative.
void end_to_end_dist_fast(int n, int k, int order, const DoubleTable& helpars, DoubleTable& bp_pos,
                          DoubleTable3& bp_orient, DoubleTable3& rot_mid, DoubleTable3& rot_step,
                          std::span<const RepeatedSteps> repeats, int frame_stride = 0);

/// Told while a rebuild goes on: rows_written(context, end) once rows k ..
/// end - 1 are written, at least every `rows` rows and at the end (end =
/// n), so that a caller can read them while they are in the cache.
struct RebuildProgress {
    void (*rows_written)(void* context, int end) = nullptr;
    void* context = nullptr;
    int rows = 1024;
};

/// The same rebuild, telling `progress` as it goes.
void end_to_end_dist_fast(int n, int k, int order, const DoubleTable& helpars, DoubleTable& bp_pos,
                          DoubleTable3& bp_orient, DoubleTable3& rot_mid, DoubleTable3& rot_step,
                          std::span<const RepeatedSteps> repeats, int frame_stride,
                          const RebuildProgress& progress);

/// Writes every base pair (frame and origin) of rows `from` .. n - 1 by
/// walking from row from - 1 (or the origin), the repeated runs read from
/// their sources, as end_to_end_dist_fast writes them with frame_stride 0:
/// after rebuilds with frame_stride > 0 from row `from` on the chain is then
/// whole again, bit for bit. Needs the rows before `from` and the caches to
/// hold the chain. Throws mc::Error for repeats out of order or out of
/// range, a negative `from`, or tables too small.
void complete_base_pairs(int n, int from, const DoubleTable& helpars, DoubleTable& bp_pos,
                         DoubleTable3& bp_orient, const DoubleTable3& rot_mid,
                         const DoubleTable3& rot_step, std::span<const RepeatedSteps> repeats);

/// After rebuilds with frame_stride > 0 that left the rows from `from` on
/// with only the base pairs they write: writes row `row`, and the rows back
/// to the last row frame_stride m - 1 or frame_stride m before it (or to
/// `from`), by walking on from there with the cached rotations of their own
/// steps, bit for bit as a full build; nothing when row < from or such a
/// rebuild writes row `row`. Needs the rows before `from`, the rows the
/// rebuilds write and the caches of rows up to `row` to hold the chain.
/// Throws mc::Error for a negative frame stride, a row outside the chain or
/// tables too small.
void complete_row(int n, int row, int from, int frame_stride, const DoubleTable& helpars,
                  DoubleTable& bp_pos, DoubleTable3& bp_orient, const DoubleTable3& rot_mid,
                  const DoubleTable3& rot_step);

/// Copies rows start .. end - 1 of the frames and origins from the last two
/// tables into the first two (nothing when start >= end). The driver uses it
/// in both directions: store to working set on a rejection, working set to
/// store on an acceptance.
void transfer_store_to_smart(int start, int end, DoubleTable3& orient_to, DoubleTable& pos_to,
                             const DoubleTable3& orient_from, const DoubleTable& pos_from);
/// The same copy of rows start .. end - 1, except from row `from` on, where
/// it copies only the base pairs that end_to_end_dist_fast writes with
/// frame_stride > 0 (rows frame_stride m - 1 and frame_stride m, the row
/// before each run of `repeats` and each run's last): the others lack in
/// both sets until complete_base_pairs() fills them in, and copying them
/// would only move bytes. With frame_stride 0 it copies every row.
void transfer_written_rows(int start, int end, DoubleTable3& orient_to, DoubleTable& pos_to,
                           const DoubleTable3& orient_from, const DoubleTable& pos_from,
                           std::span<const RepeatedSteps> repeats, int from, int frame_stride);
/// The same operation under its second name.
void transfer_pos_and_orient(int start, int end, DoubleTable3& orient_to, DoubleTable& pos_to,
                             const DoubleTable3& orient_from, const DoubleTable& pos_from);
/// The same copy with the source tables first.
void transfer_smart_to_store(int start, int end, const DoubleTable3& orient_from,
                             const DoubleTable& pos_from, DoubleTable3& orient_to,
                             DoubleTable& pos_to);
/// Copies rows start .. end - 1 of both rotation caches.
void transfer_R(int start, int end, DoubleTable3& mid_to, DoubleTable3& step_to,
                const DoubleTable3& mid_from, const DoubleTable3& step_from);
/// Copies phosphate rows start .. end - 1 (their three coordinates).
void transfer_ph_pos(int start, int end, DoubleTable& ph_to, const DoubleTable& ph_from);

/// Full build of n steps into bp_pos and bp_orient without touching any
/// cache; writes the origin of base pair n (the origin itself for n <= 0)
/// into `end_vector` and returns its distance from the origin (angstrom).
double end_to_end_dist(int n, int order, const DoubleTable& helpars, DoubleTable& bp_pos,
                       DoubleTable3& bp_orient, std::span<double, 3> end_vector);

/// Rebuilds steps start .. end - 1 from base pair `start` (row start - 1, or
/// the origin) without caches, converting degrees with the double-precision
/// pi, so that its result differs from the full build in the last digits.
/// Writes the last origin built (the starting origin when start >= end)
/// into `end_vector` and returns its length.
double partial_ete(int start, int end, int order, const DoubleTable& helpars, DoubleTable& bp_pos,
                   DoubleTable3& bp_orient, std::span<double, 3> end_vector);

/// Rigid rebuild after step k of n changed from `previous` to `current`
/// parameters. The output tables must hold the previous chain on entry and
/// must be other tables than the previous ones. When tilt, roll or twist of
/// step k changed (a NaN counts as a change), row k of the output frames
/// becomes P B and every later frame and bond vector is turned by D = (new
/// frame k)(previous frame k)^T; otherwise only the origins move, every
/// later one by the same vector. Throws mc::Error for k outside 0 .. n - 1,
/// shared tables or tables too small.
void smart_rec(const DoubleTable& previous, const DoubleTable& current, int order, int k, int n,
               DoubleTable3& bp_orient_out, DoubleTable& bp_pos_out,
               const DoubleTable3& bp_orient_prev, const DoubleTable& bp_pos_prev);

}  // namespace mc
