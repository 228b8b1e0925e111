// The pair kernels of the fast fibre engine: the energies, overlap flags
// and watch-band flags of one row body against a run of column bodies,
// written in place into the class's cache of pair energies.
//
// Decisions without a square root. The kernels form the squared distance
// x = dx^2 + dy^2 + dz^2 exactly as the reference forms the radicand of its
// distance, from the same coordinates in the same order. For a decision
// distance t, sqrt(x) < t and x < t^2 agree whenever x lies outside the
// watch band ((t - kWatchBand)^2, (t + kWatchBand)^2); a pair inside a band
// goes through exact_pair(), which takes the square root and decides as the
// reference does. The Lennard-Jones energy needs no root at all (sigma^2 /
// x); the Debye-Hueckel energy takes one.
//
// Culling. A row body is tested against the bounding sphere of each column
// group first: a group beyond the cut-off (and its watch band) holds no
// energy and no decision and is skipped; a group whose every body lies
// inside the energy window, off every watch band and beyond the overlap
// threshold is evaluated without any test; the others pair by pair.
//
// Reproducibility. The three builds (the x86-64 baseline, AVX2 and
// AVX-512) run the same four lanes in the same order: the baseline as two
// SSE2 registers, AVX2 as one, AVX-512 as one too, and a step of two vectors
// (the kernels pair vectors of a kind to overlap their long chains) as one
// register of eight lanes whose halves are the two vectors. Every operation
// is an IEEE operation lane by lane, no multiply is fused with an add, the
// exponential is the polynomial of mc/base/simd.hpp, and sums run in one
// fixed order, so all give the same bits.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "mc/engine/body_tree.hpp"
#include "mc/engine/fast_bodies.hpp"
#include "mc/fibre/interactions.hpp"

namespace mc::fast {

/// Half-width of the band around a decision distance within which a pair is
/// decided with its exact distance and kept on the watch list, in angstrom.
inline constexpr double kWatchBand = 1e-4;

/// Lanes of every kernel vector (BodySet::kLanes).
inline constexpr int kKernelLanes = BodySet::kLanes;

/// The potential and geometry of a pair class.
enum class PairKind {
    bead_lj,            ///< reduced beads, Lennard-Jones, overlap test
    nucl_bead_lj,       ///< nucleosome centre and reduced bead
    nucl_lj,            ///< nucleosome centres, Lennard-Jones, overlap test
    nucl_dh,            ///< nucleosome centres, Debye-Hueckel
    phosphate_dh,       ///< reference phosphate and the nearer phosphate of a later bead
    nucl_phosphate_dh,  ///< nucleosome centre and the nearer phosphate of a bead
};

/// A build of the row kernels (all give the same bits).
enum class KernelBuild { baseline, avx2, avx512 };

/// The builds this processor runs: the baseline first, the fastest last.
std::span<const KernelBuild> kernel_builds();

/// "baseline", "avx2" or "avx512".
const char* kernel_build_name(KernelBuild build);

/// What a class computes. Distances in angstrom, energies in eV.
struct PairSpec {
    PairKind kind = PairKind::bead_lj;
    bool symmetric = true;  ///< rows and columns are one set; pairs i < j
    const BodySet* rows = nullptr;
    const BodySet* cols = nullptr;
    double lower = 0.1;  ///< energy window, exclusive
    double upper = 200.0;
    double overlap = 0.0;            ///< overlap threshold; 0 for none
    bool neighbours_exempt = false;  ///< symmetric: pairs j = i + 1 are not tested
    double sigma = 0.0;              ///< Lennard-Jones size
    double epsilon = 0.0;            ///< Lennard-Jones well depth
    DhParams dh{};                   ///< Debye-Hueckel constants (its window is lower, upper)
    /// Per row the excluded column range [first, last] (non-symmetric
    /// classes; first > last for none).
    std::vector<std::array<int, 2>> excluded;
    /// The build of the kernel: one of kernel_builds().
    KernelBuild build = KernelBuild::baseline;
    /// Trees over the row and column bodies (refitted by the owner before
    /// each trial), and the size of a run of pairs (rows x column blocks)
    /// from which on the trees find its blocks within reach; smaller runs
    /// test every block. Without trees every run tests every block.
    const BodyTree* row_tree = nullptr;
    const BodyTree* col_tree = nullptr;
    std::int64_t tree_from_blocks = 0;
    /// Rows whose pairs within reach the trees list at once (a multiple of
    /// the 16 rows of a row leaf): the list of a full evaluation of a long
    /// fibre would otherwise take megabytes.
    int tree_chunk_rows = 4096;
};

/// One pair: row body r, column body c.
struct PairRef {
    int r, c;
};

/// A pair decided with its exact distance.
struct ExactPair {
    double e = 0.0;
    bool overlap = false;
    bool near = false;
};

/// A vector of cached pair energies as it was before a trial wrote it.
struct UndoEntry {
    double old[kKernelLanes];  ///< the energies
    std::int64_t at;           ///< index of its first entry in the block pool
};

/// A run of pairs: row i against columns j0 .. j1 - 1 except x0 .. x1 - 1;
/// with a block list, only those of the listed cache blocks (ascending).
struct RowTask {
    int i = 0;
    int j0 = 0, j1 = 0;
    int x0 = 0, x1 = 0;
    const std::int32_t* blocks = nullptr;
    int n_blocks = 0;
};

/// The cached pair energies of a row are kept in blocks of kBlockVectors
/// kernel vectors (kBlockEntries consecutive columns, blocks aligned on
/// column 0). Only blocks that hold some energy have storage; the others
/// read as zeros.
inline constexpr int kBlockVectors = 4;
inline constexpr int kBlockEntries = kBlockVectors * kKernelLanes;

/// Blocks of a cache row of `columns` entries.
constexpr std::int64_t blocks_per_row(std::int64_t columns) {
    return (columns + kBlockEntries - 1) / kBlockEntries;
}

/// The block table of a class culled by trees holds the entries of
/// kTileRows consecutive rows (a row group, one leaf of the row trees) for
/// one column block side by side, in one cache line, and a row group's
/// column blocks one after the other (tiled); that of another class (a
/// small one) holds each row's entries side by side. The entry of row r and
/// column block b (of `row_blocks` per row), the distance between the
/// entries of a row's consecutive blocks, and the entries for `rows` rows:
inline constexpr int kTileRows = 16;
constexpr std::int64_t block_entry(std::int64_t r, std::int64_t b, std::int64_t row_blocks,
                                   bool tiled) {
    return tiled ? (r / kTileRows * row_blocks + b) * kTileRows + r % kTileRows
                 : r * row_blocks + b;
}
constexpr int block_stride(bool tiled) {
    return tiled ? kTileRows : 1;
}
constexpr std::int64_t block_entries(std::int64_t rows, std::int64_t row_blocks, bool tiled) {
    return tiled ? (rows + kTileRows - 1) / kTileRows * row_blocks * kTileRows : rows * row_blocks;
}

/// The cache a row kernel updates in place and what it reports. The kernel
/// adds to the sums, flags, counts and lists.
struct RowWork {
    /// Block table: for row r and column block b the entry block_entry(r,
    /// b, row_blocks, tiled by trees), the storage of the block in `pool` (block n at pool +
    /// kBlockEntries n), or 0 for a block without storage. Block 0 of the
    /// pool holds zeros and is never written.
    std::int32_t* blocks = nullptr;
    std::int64_t row_blocks = 0;
    double* pool = nullptr;
    /// Blocks handed back (all zero), and the first block never handed out.
    /// The caller leaves room for every block of a row: free_count plus the
    /// pool's blocks from next_block on are at least row_blocks.
    std::int32_t* free_blocks = nullptr;
    std::int64_t free_count = 0;
    std::int32_t next_block = 1;
    /// For each block of the pool, the entry of the block table that holds it.
    std::int64_t* owner = nullptr;
    /// The trial's log of overwritten vectors, with room for every vector
    /// of the row after undo_used.
    UndoEntry* undo = nullptr;
    std::int64_t undo_used = 0;
    /// Kernels of classes culled by trees: the blocks of logged vectors
    /// that became zeros (room for as many entries as the log).
    std::int32_t* emptied = nullptr;
    std::int64_t emptied_used = 0;
    std::vector<PairRef>* near = nullptr;  ///< pairs in a watch band
    double old_sum = 0.0;                  ///< cached energies the run replaced
    double new_sum = 0.0;                  ///< their new values
    bool overlap = false;
    long long groups = 0;          ///< column groups tested
    long long groups_skipped = 0;  ///< of which beyond the cut-off
};

struct KernelConstants;

/// A row kernel (see scan_row).
using RowKernel = void (*)(const PairSpec& spec, const KernelConstants& k, const RowTask& task,
                           RowWork& work);

/// Constants of a class in the form the kernels use, and its row kernel.
/// Throws mc::Error for a class the kernels cannot decide exactly, or for a
/// build the processor does not run.
struct KernelConstants {
    explicit KernelConstants(const PairSpec& spec);

    std::array<double, 4> thresholds{};          ///< decision distances
    std::array<double, 4> band_lo{}, band_hi{};  ///< their squared watch bands
    int n_thresholds = 0;
    double upper_band_lo, upper_band_hi;      ///< the squared watch band of the cut-off
    double lower2, upper2, overlap2, unset2;  ///< squared decision distances
    double sigma2, four_eps;                  ///< Lennard-Jones
    double coulomb;                           ///< Debye-Hueckel e = coulomb q1 q2 exp(-kappa r) / r
    /// Group culling, in angstrom: a group whose sphere lies wholly beyond
    /// `skip_beyond` is skipped; one that lies wholly between `inner` and
    /// `outer` is evaluated without tests.
    double skip_beyond, inner, outer;
    RowKernel kernel;
};

/// Row i against column j, decided with the exact distance; its energy by
/// the kernels' formulas.
ExactPair exact_pair(const PairSpec& spec, const KernelConstants& k, int i, int j);

/// Row task.i against the task's columns: their energies replace the cached
/// ones in place (each overwritten vector logged in work.undo), the old and
/// new energies are added to work's sums, overlaps set work.overlap and
/// pairs in a watch band are appended to work.near.
inline void scan_row(const PairSpec& spec, const KernelConstants& k, const RowTask& task,
                     RowWork& work) {
    if (task.j0 < task.j1) k.kernel(spec, k, task, work);
}

}  // namespace mc::fast
