// A cell list of points in space for contact searches that must scale with
// the size of a fibre: points are binned into cubic cells of a fixed edge, so
// that every point closer than that edge to a query point lies in one of the
// 27 cells around the query's cell. Only the occupied cells are stored.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace mc {

class BodyGrid {
public:
    /// A grid of cells of `edge` angstrom (positive); queries find every
    /// point closer than `edge`.
    explicit BodyGrid(double edge);

    /// Adds point `id` at p[0..2].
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

    std::size_t size() const { return size_; }

private:
    struct Entry {
        int id;
        double x, y, z;
    };
    std::int64_t cell_of(double coordinate) const;
    static std::uint64_t key(std::int64_t i, std::int64_t j, std::int64_t k);

    double edge_;
    std::size_t size_ = 0;
    std::unordered_map<std::uint64_t, std::vector<Entry>> cells_;
};

template <class Skip>
int BodyGrid::find_within(const double* p, double radius, Skip&& skip) const {
    const std::int64_t ci = cell_of(p[0]), cj = cell_of(p[1]), ck = cell_of(p[2]);
    const double r2 = radius * radius;
    for (std::int64_t i = ci - 1; i <= ci + 1; ++i) {
        for (std::int64_t j = cj - 1; j <= cj + 1; ++j) {
            for (std::int64_t k = ck - 1; k <= ck + 1; ++k) {
                const auto cell = cells_.find(key(i, j, k));
                if (cell == cells_.end()) continue;
                for (const Entry& e : cell->second) {
                    const double dx = e.x - p[0], dy = e.y - p[1], dz = e.z - p[2];
                    if (dx * dx + dy * dy + dz * dz < r2 && !skip(e.id)) return e.id;
                }
            }
        }
    }
    return -1;
}

}  // namespace mc
