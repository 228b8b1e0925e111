// Coarse-grained bodies of a fibre in the layout the fast engine's pair
// kernels read: coordinates as contiguous arrays (structure of arrays), the
// bodies grouped in blocks of consecutive indices, each block with a
// bounding sphere that lets whole blocks of pairs be skipped beyond a
// cut-off. A body is one point (reduced bead, nucleosome centre) or two
// (the two phosphates of a reduced phosphate bead, the first the bead's
// reference phosphate).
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

/// Smallest distance two points of the spheres a and b can have (0 or a
/// lower bound when they intersect), in angstrom.
double gap_between(const Sphere& a, const Sphere& b);

class BodySet {
  public:
    /// Lanes of padding after the last body: kernels may load a full vector
    /// there. Padding bodies sit far away (kFarAway angstrom).
    static constexpr int kPadding = 16;
    static constexpr double kFarAway = 1e15;

    /// `count` bodies in blocks of `block`, with a second point per body
    /// when `two_points`. Positions start far away, charges at 0.
    void resize(int count, int block, bool two_points);

    int size() const { return count_; }
    int block() const { return block_; }
    int blocks() const { return count_ == 0 ? 0 : (count_ + block_ - 1) / block_; }
    int block_of(int i) const { return i / block_; }
    int block_begin(int b) const { return b * block_; }
    int block_end(int b) const {
        return b * block_ + block_ < count_ ? b * block_ + block_ : count_;
    }
    bool two_points() const { return !x2.empty(); }

    /// Sets the first (or second) point of body i from three coordinates.
    void set(int i, const double* p) { x[i] = p[0], y[i] = p[1], z[i] = p[2]; }
    void set_second(int i, const double* p) { x2[i] = p[0], y2[i] = p[1], z2[i] = p[2]; }

    /// Recomputes the bounding spheres of blocks first_block onwards.
    void update_spheres(int first_block);
    /// The bounding sphere of block b (as last updated).
    const Sphere& sphere(int b) const { return spheres_[b]; }
    /// A bounding sphere of bodies begin .. end - 1, both points.
    Sphere range_sphere(int begin, int end) const;

    // Coordinates (first and second point) and charges, size() + kPadding entries.
    std::vector<double> x, y, z;
    std::vector<double> x2, y2, z2;
    std::vector<double> q, q2;

  private:
    int count_ = 0;
    int block_ = 1;
    std::vector<Sphere> spheres_;
};

}  // namespace mc::fast
