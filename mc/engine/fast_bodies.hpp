// Coarse-grained bodies of a fibre in the layout the fast engine's pair
// kernels read: coordinates as contiguous arrays (structure of arrays), the
// bodies grouped by kernel vector (kLanes consecutive bodies), each group
// with a bounding sphere that lets a row body skip the whole group beyond a
// cut-off. A body is one point (reduced bead, nucleosome centre) or two (the
// two phosphates of a reduced phosphate bead, the first the bead's reference
// phosphate).
#pragma once

#include <vector>

namespace mc::fast {

/// A sphere that contains a set of points; centre and radius in angstrom.
struct Sphere {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double r = 0.0;
};

/// Relative and absolute slack added to a computed radius, so that rounding
/// in the sphere never excludes a point it should contain.
inline constexpr double kRadiusSlackRel = 1e-12;
inline constexpr double kRadiusSlackAbs = 1e-9;

/// The coordinates (second points null for one-point bodies) and the group
/// spheres of a body set, for the builds of the fit.
struct GroupArrays {
    const double *x, *y, *z, *x2, *y2, *z2;
    double *gx, *gy, *gz, *gr;
};

class BodySet {
  public:
    /// Bodies per vector of the kernels, and per culling group.
    static constexpr int kLanes = 4;
    /// Entries of padding after the last body (and after the last group's
    /// sphere): kernels may load a full vector there. Padding bodies and
    /// spheres sit far away (kFarAway angstrom).
    static constexpr int kPadding = 16;
    static constexpr double kFarAway = 1e15;

    /// `count` bodies, with a second point per body when `two_points`.
    /// Positions start far away, charges at 0.
    void resize(int count, bool two_points);

    int size() const { return count_; }
    int groups() const { return (count_ + kLanes - 1) / kLanes; }
    static int group_of(int i) { return i / kLanes; }
    bool two_points() const { return !x2.empty(); }

    /// Sets the first (or second) point of body i from three coordinates.
    void set(int i, const double* p) { x[i] = p[0], y[i] = p[1], z[i] = p[2]; }
    void set_second(int i, const double* p) { x2[i] = p[0], y2[i] = p[1], z2[i] = p[2]; }

    /// Recomputes the bounding spheres of groups first_group onwards, or of
    /// groups first_group .. end_group - 1 (e.g. as soon as their bodies are
    /// set, while these are in the cache).
    void update_spheres(int first_group) { update_spheres(first_group, groups()); }
    void update_spheres(int first_group, int end_group);
    /// The same with the fit of the x86-64 baseline (two groups side by
    /// side) where `avx2` is false, or with that of AVX2 (four) where the
    /// processor has it: the same bits.
    void update_spheres(int first_group, int end_group, bool avx2);
    /// The bounding sphere of group g (as last updated).
    Sphere sphere(int g) const { return {gx[g], gy[g], gz[g], gr[g]}; }
    /// A bounding sphere of bodies begin .. end - 1, both points.
    Sphere range_sphere(int begin, int end) const;
    /// That of the kLanes bodies of group g, all present.
    Sphere group_sphere(int g) const;

    // Coordinates (first and second point) and charges, size() + kPadding entries.
    std::vector<double> x, y, z;
    std::vector<double> x2, y2, z2;
    std::vector<double> q, q2;
    // Group spheres: centres and radii, groups() + kPadding entries.
    std::vector<double> gx, gy, gz, gr;

  private:
    // The spheres of groups g and g + 1, both full.
    void fit_two_groups(int g);

    int count_ = 0;
};

}  // namespace mc::fast
