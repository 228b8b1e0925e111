// The pair kernels of the fast fibre engine: the energies, overlap flags
// and watch-band flags of one row body against a run of column bodies.
//
// Decisions without a square root. The kernels form the squared distance
// x = dx^2 + dy^2 + dz^2 exactly as the reference forms the radicand of its
// distance, from the same coordinates in the same order. For a decision
// distance t, sqrt(x) < t and x < t^2 agree whenever x lies outside the
// watch band ((t - kWatchBand)^2, (t + kWatchBand)^2); a pair inside a band
// goes through exact_pair(), which takes the square root and decides as the
// reference does. The Lennard-Jones energy needs no root at all (sigma^2 /
// x); the Debye-Hueckel energy takes one.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "mc/fast_bodies.hpp"
#include "mc/interactions.hpp"

namespace mc::fast {

/// Half-width of the band around a decision distance within which a pair is
/// decided with its exact distance and kept on the watch list, in angstrom.
inline constexpr double kWatchBand = 1e-4;

/// The potential and geometry of a pair class.
enum class PairKind {
    bead_lj,            ///< reduced beads, Lennard-Jones, overlap test
    nucl_bead_lj,       ///< nucleosome centre and reduced bead
    nucl_lj,            ///< nucleosome centres, Lennard-Jones, overlap test
    nucl_dh,            ///< nucleosome centres, Debye-Hueckel
    phosphate_dh,       ///< reference phosphate and the nearer phosphate of a later bead
    nucl_phosphate_dh,  ///< nucleosome centre and the nearer phosphate of a bead
};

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
    /// Run the AVX2 build of the kernel (the processor must have AVX2).
    bool avx2 = false;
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

/// What a run of pairs found.
struct RowFlags {
    bool overlap = false;
    bool near = false;  ///< some pair lies in a watch band (see `near`)
};

struct KernelConstants;

/// A row kernel (see scan_row).
using RowKernel = void (*)(const PairSpec& spec, const KernelConstants& k, int i, int j0, int j1,
                           int cb_first, const std::uint8_t* skip, double* out, int out_origin,
                           double* sums, RowFlags& flags, std::vector<PairRef>& near);

/// Constants of a class in the form the kernels use, and its row kernel.
/// Throws mc::Error for a class the kernels cannot decide exactly.
struct KernelConstants {
    explicit KernelConstants(const PairSpec& spec);

    std::array<double, 4> thresholds{};          ///< decision distances
    std::array<double, 4> band_lo{}, band_hi{};  ///< their squared watch bands
    int n_thresholds = 0;
    double lower2, upper2, overlap2, unset2;  ///< squared decision distances
    double sigma2, four_eps;                  ///< Lennard-Jones
    double coulomb;                           ///< Debye-Hueckel e = coulomb q1 q2 exp(-kappa r) / r
    RowKernel kernel;
};

/// Row i against column j, decided with the exact distance.
ExactPair exact_pair(const PairSpec& spec, const KernelConstants& k, int i, int j);

/// Row i against columns j0 .. j1 - 1, in the column blocks of the column
/// set; blocks with skip[cb - cb_first] set are left out. Energies go to
/// out[j - out_origin], their sums per block are added to sums[cb -
/// cb_first]; pairs in a watch band are appended to `near`.
inline void scan_row(const PairSpec& spec, const KernelConstants& k, int i, int j0, int j1,
                     int cb_first, const std::uint8_t* skip, double* out, int out_origin,
                     double* sums, RowFlags& flags, std::vector<PairRef>& near) {
    if (j0 < j1) k.kernel(spec, k, i, j0, j1, cb_first, skip, out, out_origin, sums, flags, near);
}

}  // namespace mc::fast
