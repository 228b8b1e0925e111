#include "mc/fibre/body_grid.hpp"

#include <cmath>
#include <string>

#include "mc/base/errors.hpp"

namespace mc {

BodyGrid::BodyGrid(double edge) : edge_(edge) {
    if (!(edge > 0.0) || !std::isfinite(edge)) {
        throw Error("BodyGrid: the cell edge must be positive, not " + std::to_string(edge));
    }
}

std::int64_t BodyGrid::cell_of(double coordinate) const {
    return static_cast<std::int64_t>(std::floor(coordinate / edge_));
}

std::uint64_t BodyGrid::key(std::int64_t i, std::int64_t j, std::int64_t k) {
    // 21 bits per axis: cells from -2^20 to 2^20 - 1 (kilometres of fibre at
    // any useful edge); beyond that cells share keys, which costs time only.
    constexpr std::uint64_t mask = (1u << 21) - 1;
    return (static_cast<std::uint64_t>(i) & mask) << 42 |
           (static_cast<std::uint64_t>(j) & mask) << 21 | (static_cast<std::uint64_t>(k) & mask);
}

void BodyGrid::insert(int id, const double* p) {
    cells_[key(cell_of(p[0]), cell_of(p[1]), cell_of(p[2]))].push_back({id, p[0], p[1], p[2]});
    ++size_;
}

void BodyGrid::remove_last(int id, const double* p) {
    const auto cell = cells_.find(key(cell_of(p[0]), cell_of(p[1]), cell_of(p[2])));
    if (cell == cells_.end() || cell->second.empty() || cell->second.back().id != id) {
        throw Error("BodyGrid: point " + std::to_string(id) +
                    " is not the last point of its cell");
    }
    cell->second.pop_back();
    if (cell->second.empty()) cells_.erase(cell);
    --size_;
}

}  // namespace mc
