/*
 * Reduces one snapshot of a fibre to a set of numbers: compactness, spacing, stacking, linker
 * geometry and contacts. measure_fibre gathers them by calling the single measures, which can also
 * be called alone and keep no state between calls. Where a measure is undefined, for instance with
 * too few nucleosomes, it mostly gives NaN rather than throwing, so one snapshot can lack a value
 * and keep the others. add_contacts stands apart: it adds to a matrix the caller owns, over as
 * many snapshots as the caller likes.
 */
#include "mc/analysis/fibre_observables.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "mc/analysis/sedimentation.hpp"
#include "mc/base/errors.hpp"
#include "mc/base/tables.hpp"
#include "mc/fibre/fibre_setup.hpp"
#include "mc/run/run_tables.hpp"

namespace mc {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Angle between two lines (directions without sign), 0 .. 90 degrees.
double line_angle(const Vec3& a, const Vec3& b) {
    // A direction and its reverse describe the same line, so 170 degrees folds to 10 and the
    // result does not depend on the sign of either axis.
    const double t = angle_deg(a, b);
    return std::min(t, 180.0 - t);
}

DoubleTable points_table(std::span<const Vec3> points) {
    DoubleTable t = dbl_aloc2d(static_cast<int>(points.size()), 3);
    for (std::size_t i = 0; i < points.size(); ++i)
        for (int k = 0; k < 3; ++k) t[static_cast<int>(i)][k] = points[i][k];
    return t;
}

}  // namespace

bool stacked(const NucleosomeFrame& a, const NucleosomeFrame& b, const StackingCriteria& criteria) {
    // The offset is tested against both axes. Two parallel discs 60 angstrom apart but side by
    // side pass the distance and axis tests, yet their joining line is 90 degrees from the axes,
    // over the default 35, so they do not count.
    const Vec3 join = b.centre - a.centre;
    return norm(join) <= criteria.max_distance &&
           line_angle(a.axis, b.axis) <= criteria.max_axis_angle &&
           line_angle(join, a.axis) <= criteria.max_offset_angle &&
           line_angle(join, b.axis) <= criteria.max_offset_angle;
}

double stacked_fraction(std::span<const NucleosomeFrame> frames, const StackingCriteria& criteria) {
    const std::size_t n = frames.size();
    if (n < 2) return kNaN;
    int count = 0;
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j) count += stacked(frames[i], frames[j], criteria);
    // Each pair is visited once with i < j, and stacked adds 0 or 1. Four frames have 0.5 x 4 x 3
    // = 6 pairs, so three stacked pairs give 0.5; the product is formed in double, which also
    // avoids integer division.
    return count / (0.5 * static_cast<double>(n) * static_cast<double>(n - 1));
}

std::optional<std::pair<std::size_t, std::size_t>> coincident_centres(
    std::span<const Vec3> centres) {
    for (std::size_t i = 0; i < centres.size(); ++i)
        for (std::size_t j = i + 1; j < centres.size(); ++j)
            if (!(distance(centres[i], centres[j]) > 0.0)) return std::pair{i, j};
    return std::nullopt;
}

double sedimentation_coefficient(std::span<const Vec3> centres) {
    const int n = static_cast<int>(centres.size());
    if (n < 1) throw Error("sedimentation coefficient: no nucleosomes");
    // This has to come before the distances are handed on, since a zero distance has no finite
    // inverse.
    if (coincident_centres(centres)) return kNaN;
    DoubleTable d = dbl_aloc2d(n, n);
    // Fills just the entries above the diagonal, d[i][j] with i < j.
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) d[i][j] = distance(centres[i], centres[j]);
    return calc_sed_coeff(n, d);
}

double radius_of_gyration(std::span<const Vec3> points) {
    return calc_rg(static_cast<int>(points.size()), points_table(points));
}

double mean_neighbour_distance(std::span<const Vec3> centres, int k) {
    const int n = static_cast<int>(centres.size());
    // Guards the division below, which needs at least one pair: five centres with k = 2 give the
    // pairs 0-2, 1-3 and 2-4 and a divisor of 3.
    if (n <= k) return kNaN;
    double sum = 0.0;
    for (int i = 0; i + k < n; ++i) sum += distance(centres[i], centres[i + k]);
    return sum / (n - k);
}

Vec3 fibre_axis(std::span<const Vec3> centres) {
    const std::size_t n = centres.size();
    if (n < 2) return {0.0, 0.0, 0.0};
    std::vector<Vec3> steps;
    for (std::size_t i = 0; i + 1 < n; ++i) steps.push_back(centres[i + 1] - centres[i]);
    Vec3 m{};
    for (const Vec3& s : steps) m = m + s;
    // The mean step equals (last centre - first centre) / (n - 1), so it carries the overall
    // advance; the covariance below measures how the steps scatter around it.
    m = (1.0 / static_cast<double>(steps.size())) * m;
    std::array<Vec3, 3> c{};
    for (const Vec3& s : steps) {
        const Vec3 d = s - m;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) c[i][j] += d[i] * d[j] / static_cast<double>(steps.size());
    }
    // (C + eps)^-1 m through the eigenvectors of C; eps keeps the directions
    // in which the steps do not vary at all (a regular fibre) finite.
    const SymmetricEigen3 e = symmetric_eigen3(c);
    // All terms are squared lengths, like the eigenvalues, so the direction does not depend on the
    // unit. On an evenly spaced straight line C is 0 and the second term alone scales m, leaving
    // its direction as it was; the last term keeps the divisor positive even when all the steps
    // are zero.
    const double eps = 1e-9 * (e.values[0] + e.values[1] + e.values[2]) + 1e-12 * dot(m, m) + 1e-300;
    Vec3 u{};
    // Rounding can make an eigenvalue that should be 0 slightly negative, which could cancel eps;
    // the max prevents that. Directions with little scatter get a small divisor and so dominate u.
    for (int k = 0; k < 3; ++k) u = u + (dot(e.vectors[k], m) / (std::max(e.values[k], 0.0) + eps)) * e.vectors[k];
    return unit(u);
}

double linear_density(std::span<const Vec3> centres) {
    if (centres.size() < 2) return kNaN;
    const Vec3 u = fibre_axis(centres);
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const Vec3& c : centres) {
        lo = std::min(lo, dot(c, u));
        hi = std::max(hi, dot(c, u));
    }
    const double extent = hi - lo;
    // Also true for a NaN extent. Otherwise N - 1 spacings are counted: five centres spread over
    // 400 angstrom give 4 x 110 / 400 = 1.1.
    if (!(extent > 1e-9)) return kNaN;
    return static_cast<double>(centres.size() - 1) * kDensityLength / extent;
}

double mean_entry_exit_angle(std::span<const Vec3> origins, std::span<const int> positions) {
    const int n = static_cast<int>(positions.size());
    const int last_bp = static_cast<int>(origins.size()) - 1;
    double sum = 0.0;
    int counted = 0;
    for (int i = 0; i < n; ++i) {
        const int first = core_first_base_pair(i, positions[i]);
        const int last = first + kCoreBasePairs - 1;
        // The ends of the DNA act as neighbours: base pair -1 before the first core and last_bp +
        // 1 after the last, so the free ends are measured like linkers.
        const int previous_end = i == 0 ? -1 : core_first_base_pair(i - 1, positions[i - 1]) + kCoreBasePairs - 1;
        const int next_start = i + 1 == n ? last_bp + 1 : core_first_base_pair(i + 1, positions[i + 1]);
        if (first < 0 || last > last_bp) throw Error("entry-exit angle: core outside the base pairs of the snapshot");
        // The base pairs strictly between two cores form the linker. With positions 20 and 50,
        // core 0 covers 20 to 166 and core 1 starts at 50 + 147 = 197, so 30 lie between and the
        // arm is capped at 10.
        const int in_arm = std::min(kLinkerArm, first - previous_end - 1);
        const int out_arm = std::min(kLinkerArm, next_start - last - 1);
        // A core without DNA on one side has no angle; it is left out of the divisor too, rather
        // than counted as 0.
        if (in_arm < 1 || out_arm < 1) continue;
        sum += angle_deg(origins[first - in_arm] - origins[first], origins[last + out_arm] - origins[last]);
        ++counted;
    }
    return counted > 0 ? sum / counted : kNaN;
}

FibreObservables measure_fibre(std::span<const Vec3> origins, std::span<const Vec3> centres,
                               std::span<const NucleosomeFrame> frames,
                               std::span<const int> positions, const StackingCriteria& criteria) {
    FibreObservables o;
    // sedimentation_coefficient throws for no centres, so the empty case is caught here. The
    // origins have no such guard: front() and back() below need at least one base pair.
    o.sed_coeff = centres.empty() ? kNaN : sedimentation_coefficient(centres);
    o.sed_coeff_dna = centres.empty() ? kNaN : sedimentation_with_linkers(centres, origins, positions);
    o.rg_nucl = centres.empty() ? kNaN : radius_of_gyration(centres);
    o.rg_dna = radius_of_gyration(origins);
    o.end_to_end = distance(origins.front(), origins.back());
    o.d_nn1 = mean_neighbour_distance(centres, 1);
    o.d_nn2 = mean_neighbour_distance(centres, 2);
    o.stacked_fraction = stacked_fraction(frames, criteria);
    o.linear_density = linear_density(centres);
    o.entry_exit_angle = mean_entry_exit_angle(origins, positions);
    const Vec3 end = origins.back() - origins.front();
    o.end_x = end[0];
    o.end_y = end[1];
    o.extension = end[2];
    return o;
}

void add_contacts(std::span<const Vec3> centres, std::vector<double>& contacts) {
    const std::size_t n = centres.size();
    // The matrix is not cleared here, so counts build up from call to call; the caller sets it to
    // zero first and divides by the number of snapshots.
    if (contacts.size() != n * n) throw Error("add_contacts: the matrix needs N x N entries");
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
            if (distance(centres[i], centres[j]) <= kContactDistance) {
                // Both halves are filled to keep the matrix symmetric; the diagonal is never
                // touched.
                contacts[i * n + j] += 1.0;
                contacts[j * n + i] += 1.0;
            }
}

}  // namespace mc
