// Incremental rebuild of the chain after a move of one step, and the copies
// between the working set and the store set of the last accepted chain.
//
// Working set: bp_pos, bp_orient, rot_mid, rot_step (mc/chain/chain.hpp) and the
// phosphates ph_xyz (mc/fibre/bodies.hpp); the store set has the same tables.
// The incremental rebuild rests on one invariant: for every step j other than
// the changed one, row j of rot_mid and rot_step holds the rotations of step
// j's current parameters. The trial protocol of the fibre's conformation
// (mc/fibre/conformation.hpp) keeps it: after a full build every row is
// copied into the store set; after a move at step k row k of both caches is
// copied back from the store set when the move is rejected, into it when it
// is accepted, and the frames, origins and phosphates from k on follow when
// they are next needed.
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
/// result equals build_chain of the current parameters bit for bit.
/// Allocates nothing. Throws mc::Error when k is outside 0 .. n - 1, order
/// is not 3 or a table is too small.
void rebuild_from_step(int n, int k, int order, const DoubleTable& helpars, DoubleTable& bp_pos,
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
void rebuild_from_step(int n, int k, int order, const DoubleTable& helpars, DoubleTable& bp_pos,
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
void rebuild_from_step(int n, int k, int order, const DoubleTable& helpars, DoubleTable& bp_pos,
                          DoubleTable3& bp_orient, DoubleTable3& rot_mid, DoubleTable3& rot_step,
                          std::span<const RepeatedSteps> repeats, int frame_stride,
                          const RebuildProgress& progress);

/// Writes every base pair (frame and origin) of rows `from` .. n - 1 by
/// walking from row from - 1 (or the origin), the repeated runs read from
/// their sources, as rebuild_from_step writes them with frame_stride 0:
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
/// tables into the first two (nothing when start >= end), in either
/// direction between the working set and the store set.
void copy_chain_rows(int start, int end, DoubleTable3& orient_to, DoubleTable& pos_to,
                             const DoubleTable3& orient_from, const DoubleTable& pos_from);
/// The same copy of rows start .. end - 1, except from row `from` on, where
/// it copies only the base pairs that rebuild_from_step writes with
/// frame_stride > 0 (rows frame_stride m - 1 and frame_stride m, the row
/// before each run of `repeats` and each run's last): the others lack in
/// both sets until complete_base_pairs() fills them in, and copying them
/// would only move bytes. With frame_stride 0 it copies every row.
void copy_written_rows(int start, int end, DoubleTable3& orient_to, DoubleTable& pos_to,
                           const DoubleTable3& orient_from, const DoubleTable& pos_from,
                           std::span<const RepeatedSteps> repeats, int from, int frame_stride);
/// Copies rows start .. end - 1 of both rotation caches.
void copy_rotation_rows(int start, int end, DoubleTable3& mid_to, DoubleTable3& step_to,
                const DoubleTable3& mid_from, const DoubleTable3& step_from);
/// Copies phosphate rows start .. end - 1 (their three coordinates).
void copy_phosphate_rows(int start, int end, DoubleTable& ph_to, const DoubleTable& ph_from);

}  // namespace mc
