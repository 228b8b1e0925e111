// A cell list of points in space for contact searches that must scale with
// the size of a fibre: points are binned into cubic cells of a fixed edge, so
// that every point closer than that edge to a query point lies in one of the
// 27 cells around the query's cell. Only the occupied cells are stored, in an
// open-addressing table (linear probing, a power-of-two size at most half
// full); each cell is a chain through the points, newest first, kept in one
// array by point id.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace mc {

class BodyGrid {
public:
    /// A grid of cells of `edge` angstrom (positive); queries find every
    /// point closer than `edge`.
    explicit BodyGrid(double edge);

    /// Adds point `id` (0 or more, not in the grid) at p[0..2]. Throws
    /// mc::Error for a negative id or one already in the grid.
    void insert(int id, const double* p);
    /// Removes point `id` at p[0..2], which must be the point inserted last
    /// into its cell (points leave in the reverse order of their arrival, as
    /// a fibre that steps back). Throws mc::Error otherwise.
    void remove_last(int id, const double* p);

    /// The id of a point strictly closer than `radius` (at most the edge) to
    /// p that is not skipped (skip(id) returns true for points that do not
    /// count), or -1 when there is none.
    template <class Skip>
    int find_within(const double* p, double radius, Skip&& skip) const;

    /// Calls visit(id) once for every point of the cells that the cube of
    /// half-edge `radius` (any non-negative size) about p meets: every
    /// point closer than `radius` to p and others near it, for the caller
    /// to test.
    template <class Visit>
    void for_each_near(const double* p, double radius, Visit&& visit) const;

    std::size_t size() const { return size_; }

private:
    struct Point {
        double x, y, z;
        int next;  // the point inserted before it into its cell, -1 for none
        bool in_grid;
    };
    struct Cell {
        std::uint64_t key;
        int newest;  // -1: a free slot
    };
    std::int64_t cell_of(double coordinate) const;
    static std::uint64_t key(std::int64_t i, std::int64_t j, std::int64_t k);
    std::size_t home(std::uint64_t key) const;
    /// The slot of the cell `key`, or the free slot that ends its probe.
    std::size_t slot_of(std::uint64_t key) const;
    void erase_slot(std::size_t slot);
    void grow_table();

    double edge_;
    std::size_t size_ = 0;
    std::vector<Point> points_;  // by id
    std::vector<Cell> cells_;    // the table
    std::size_t cells_used_ = 0;
    int shift_;                  // 64 - log2 of the table size
};

inline std::size_t BodyGrid::home(std::uint64_t key) const {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);
}

inline std::size_t BodyGrid::slot_of(std::uint64_t key) const {
    const std::size_t mask = cells_.size() - 1;
    std::size_t s = home(key);
    while (cells_[s].newest >= 0 && cells_[s].key != key) s = (s + 1) & mask;
    return s;
}

template <class Skip>
int BodyGrid::find_within(const double* p, double radius, Skip&& skip) const {
    // Only the cells that the cube of the query's reach meets: 27 at a
    // radius of an edge, about 9 on average at half an edge.
    const std::int64_t i0 = cell_of(p[0] - radius), i1 = cell_of(p[0] + radius);
    const std::int64_t j0 = cell_of(p[1] - radius), j1 = cell_of(p[1] + radius);
    const std::int64_t k0 = cell_of(p[2] - radius), k1 = cell_of(p[2] + radius);
    const double r2 = radius * radius;
    for (std::int64_t i = i0; i <= i1; ++i) {
        for (std::int64_t j = j0; j <= j1; ++j) {
            for (std::int64_t k = k0; k <= k1; ++k) {
                for (int id = cells_[slot_of(key(i, j, k))].newest; id >= 0;
                     id = points_[id].next) {
                    const Point& e = points_[id];
                    const double dx = e.x - p[0], dy = e.y - p[1], dz = e.z - p[2];
                    if (dx * dx + dy * dy + dz * dz < r2 && !skip(id)) return id;
                }
            }
        }
    }
    return -1;
}

template <class Visit>
void BodyGrid::for_each_near(const double* p, double radius, Visit&& visit) const {
    const std::int64_t i0 = cell_of(p[0] - radius), i1 = cell_of(p[0] + radius);
    const std::int64_t j0 = cell_of(p[1] - radius), j1 = cell_of(p[1] + radius);
    const std::int64_t k0 = cell_of(p[2] - radius), k1 = cell_of(p[2] + radius);
    for (std::int64_t i = i0; i <= i1; ++i) {
        for (std::int64_t j = j0; j <= j1; ++j) {
            for (std::int64_t k = k0; k <= k1; ++k) {
                for (int id = cells_[slot_of(key(i, j, k))].newest; id >= 0;
                     id = points_[id].next) {
                    visit(id);
                }
            }
        }
    }
}

inline std::int64_t BodyGrid::cell_of(double coordinate) const {
    return static_cast<std::int64_t>(std::floor(coordinate / edge_));
}

inline std::uint64_t BodyGrid::key(std::int64_t i, std::int64_t j, std::int64_t k) {
    // 21 bits per axis: cells from -2^20 to 2^20 - 1 (kilometres of fibre at
    // any useful edge); beyond that cells share keys, which costs time only.
    constexpr std::uint64_t mask = (1u << 21) - 1;
    return (static_cast<std::uint64_t>(i) & mask) << 42 |
           (static_cast<std::uint64_t>(j) & mask) << 21 | (static_cast<std::uint64_t>(k) & mask);
}

}  // namespace mc
