// Observables of one state of a chromatin fibre, from its base-pair origins,
// nucleosome centres and fitted nucleosome frames (angstrom throughout).
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "mc/analysis/nucleosome_frames.hpp"
#include "mc/analysis/vec3.hpp"

namespace mc {

/// When two nucleosomes count as stacked: their centres at most
/// `max_distance` apart, their disc axes parallel or antiparallel within
/// `max_axis_angle`, and the line joining the centres along both axes
/// within `max_offset_angle` (the faces look at each other rather than
/// standing side by side).
struct StackingCriteria {
    double max_distance = 90.0;     ///< angstrom
    double max_axis_angle = 30.0;   ///< degrees
    double max_offset_angle = 35.0; ///< degrees
};

/// Two nucleosomes are in contact when their centres are at most this far apart (angstrom).
inline constexpr double kContactDistance = 110.0;

/// The length over which the linear density counts nucleosomes (11 nm, in angstrom).
inline constexpr double kDensityLength = 110.0;

/// Base pairs of each linker arm in the entry-exit angle (one helical turn).
inline constexpr int kLinkerArm = 10;

bool stacked(const NucleosomeFrame& a, const NucleosomeFrame& b, const StackingCriteria& criteria);

/// Stacked pairs over all N (N - 1) / 2 pairs; NaN for fewer than two nucleosomes.
double stacked_fraction(std::span<const NucleosomeFrame> frames, const StackingCriteria& criteria);

/// The first pair (i < j, in the order of the centres) of nucleosome
/// centres that coincide, if any.
std::optional<std::pair<std::size_t, std::size_t>> coincident_centres(
    std::span<const Vec3> centres);

/// Sedimentation coefficient (Svedberg) of the nucleosome centres by
/// Kirkwood's estimate (calc_sed_coeff); NaN when two centres coincide, as
/// the sum of their inverse distances has no finite value then. Throws
/// mc::Error for no centres.
double sedimentation_coefficient(std::span<const Vec3> centres);

/// Radius of gyration of the points.
double radius_of_gyration(std::span<const Vec3> points);

/// Mean distance of the centres i and i + k; NaN when no such pair exists.
double mean_neighbour_distance(std::span<const Vec3> centres, int k);

/// Unit direction of the fibre axis: the direction along which the steps
/// c_{i+1} - c_i between successive centres advance most evenly, u ~ (C +
/// eps)^-1 m, with C the covariance and m the mean of the steps (for
/// centres on a helix, the helix axis; on a straight line, the line). The
/// zero vector for fewer than two centres.
Vec3 fibre_axis(std::span<const Vec3> centres);

/// Nucleosomes per 11 nm along the fibre axis: (N - 1) x 110 / (extent of
/// the centres projected on the axis); NaN for fewer than two nucleosomes
/// or no extent.
double linear_density(std::span<const Vec3> centres);

/// Mean over the nucleosomes of the angle (degrees) between the entering
/// and the exiting linker: the directions from the core's first base pair
/// back along the entering linker and from its last base pair on along the
/// exiting one, each over kLinkerArm base pairs (fewer where the linker is
/// shorter). `origins` are all base pairs of the snapshot (base pair 0
/// first). NaN when no core has linker DNA on both sides.
double mean_entry_exit_angle(std::span<const Vec3> origins, std::span<const int> positions);

/// The observables of one snapshot.
struct FibreObservables {
    double sed_coeff = 0.0;         ///< Svedberg
    double sed_coeff_dna = 0.0;     ///< Svedberg, with the linker DNA (sedimentation.hpp)
    double rg_nucl = 0.0;           ///< radius of gyration of the centres, angstrom
    double rg_dna = 0.0;            ///< radius of gyration of all base pairs, angstrom
    double end_to_end = 0.0;        ///< first to last base pair, angstrom
    double d_nn1 = 0.0;             ///< mean distance of nucleosomes i, i + 1, angstrom
    double d_nn2 = 0.0;             ///< mean distance of nucleosomes i, i + 2, angstrom
    double stacked_fraction = 0.0;
    double linear_density = 0.0;    ///< nucleosomes per 11 nm
    double entry_exit_angle = 0.0;  ///< degrees
    /// The end-to-end vector, last base pair minus first (angstrom): with
    /// base pair 0 at the origin and a force along z, extension is the
    /// extension along the force.
    double end_x = 0.0;
    double end_y = 0.0;
    double extension = 0.0;
};

FibreObservables measure_fibre(std::span<const Vec3> origins, std::span<const Vec3> centres,
                               std::span<const NucleosomeFrame> frames,
                               std::span<const int> positions, const StackingCriteria& criteria);

/// Adds 1 to contacts[i * N + j] (and [j * N + i]) for every pair i != j in contact.
void add_contacts(std::span<const Vec3> centres, std::vector<double>& contacts);

}  // namespace mc
