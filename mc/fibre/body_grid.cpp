/*
 * Keeps the occupied cells in the hash table as points come and go: insert puts a point at the
 * head of its cell's chain and remove_last takes it off again. A negative newest marks a slot
 * free, so a cell that loses its last point goes through erase_slot, which keeps the other probes
 * unbroken. Growth before the table is more than half full leaves each probe a free slot to end
 * at.
 */
#include "mc/fibre/body_grid.hpp"

#include <cmath>
#include <string>

#include "mc/base/errors.hpp"

namespace mc {

namespace {
constexpr int kFirstTableBits = 6;
}  // namespace

BodyGrid::BodyGrid(double edge)
    : edge_(edge), cells_(std::size_t{1} << kFirstTableBits, Cell{0, -1}),
      shift_(64 - kFirstTableBits) {
    if (!(edge > 0.0) || !std::isfinite(edge)) {
        throw Error("BodyGrid: the cell edge must be positive, not " + std::to_string(edge));
    }
}

void BodyGrid::insert(int id, const double* p) {
    if (id < 0 || (static_cast<std::size_t>(id) < points_.size() && points_[id].in_grid)) {
        throw Error("BodyGrid: point " + std::to_string(id) +
                    " is negative or already in the grid");
    }
    if (static_cast<std::size_t>(id) >= points_.size()) {
        points_.resize(static_cast<std::size_t>(id) + 1, Point{0.0, 0.0, 0.0, -1, false});
    }
    const std::uint64_t k = key(cell_of(p[0]), cell_of(p[1]), cell_of(p[2]));
    std::size_t s = slot_of(k);
    if (cells_[s].newest < 0) {
        // With 64 slots the 33rd cell triggers growth (66 > 64); the slot found before is then
        // stale and must be looked up again.
        if (2 * (cells_used_ + 1) > cells_.size()) {
            grow_table();
            s = slot_of(k);
        }
        ++cells_used_;
        cells_[s].key = k;
    }
    points_[id] = Point{p[0], p[1], p[2], cells_[s].newest, true};
    cells_[s].newest = id;
    ++size_;
}

void BodyGrid::remove_last(int id, const double* p) {
    const std::size_t s = slot_of(key(cell_of(p[0]), cell_of(p[1]), cell_of(p[2])));
    if (cells_[s].newest < 0 || cells_[s].newest != id) {
        throw Error("BodyGrid: point " + std::to_string(id) +
                    " is not the last point of its cell");
    }
    Point& point = points_[id];
    cells_[s].newest = point.next;
    point.in_grid = false;
    if (cells_[s].newest < 0) erase_slot(s);
    --size_;
}

// Frees a slot and moves up the cells probed past it, so that every probe
// still ends at the first free slot after a cell's home.
void BodyGrid::erase_slot(std::size_t slot) {
    const std::size_t mask = cells_.size() - 1;
    std::size_t hole = slot;
    for (std::size_t s = (slot + 1) & mask; cells_[s].newest >= 0; s = (s + 1) & mask) {
        const std::size_t h = home(cells_[s].key);
        // The cell at s may fill the hole when its home does not lie in
        // (hole, s] (cyclically).
        const bool home_after_hole = hole <= s ? (hole < h && h <= s) : (hole < h || h <= s);
        // For a hole at 62 and s = 1 in 64 slots, a cell with home 63 stays, since its probe never
        // crosses the hole, while one with home 62 moves.
        if (!home_after_hole) {
            cells_[hole] = cells_[s];
            hole = s;
        }
    }
    cells_[hole].newest = -1;
    --cells_used_;
}

void BodyGrid::grow_table() {
    std::vector<Cell> old(2 * cells_.size(), Cell{0, -1});
    // After the swap old holds the former cells. shift_ must drop before slot_of runs, so that
    // home covers the doubled table; the chains go by point id and need no change.
    old.swap(cells_);
    --shift_;
    for (const Cell& cell : old) {
        if (cell.newest >= 0) cells_[slot_of(cell.key)] = cell;
    }
}

}  // namespace mc
