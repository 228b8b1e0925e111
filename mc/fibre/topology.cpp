/*
 * Turns the core positions and the sequence length of a fibre into lookup tables between its step
 * numberings. The positions are read first, then checked against the sequence, and only then used
 * to derive sizes and build the Topology. Its constructor fills the tables once, and later queries
 * only read them, so the positions must be valid and ascending beforehand.
 */
#include "mc/fibre/topology.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "mc/base/errors.hpp"
#include "mc/fibre/bodies.hpp"
#include "mc/fibre/distances.hpp"
#include "mc/fibre/fibre.hpp"

namespace mc {

std::vector<int> read_positions(const FibreInputs& inputs) {
    const int count = get_num_nucl(inputs.positions_path);
    std::vector<int> positions = get_nucl_pos(count, inputs.positions_path, inputs.verbose);
    if (inputs.verbose) std::printf("no_nucl %d\n", count);
    return positions;
}

Topology measure_fibre(const FibreInputs& inputs, std::vector<int> nucl_pos,
                       const FibreConstants& constants) {
    const SequenceSize sequence = get_seq_len(inputs.sequence_path);
    // Must come before the sizes and the tables, which take the positions as valid for this
    // sequence.
    check_nucl_pos(nucl_pos, sequence.steps, inputs.positions_path);
    const FibreSizes s =
        fibre_sizes(static_cast<int>(nucl_pos.size()), sequence, constants.bead_stride);
    if (inputs.verbose) {
        std::printf("len_seq %d \n", s.len_seq);
        std::printf("no_nucl %d\n", s.no_nucl);
        std::printf("itot_mc %d\n", s.itot_mc);
        std::printf("len_all %d\n", s.len_all);
        std::printf("red_bp_all %d\n", s.red_bp_all);
        std::printf("red_ph %d\n", s.red_ph);
    }
    // The positions can be moved away here because their count was already taken for the sizes.
    return Topology(s, std::move(nucl_pos));
}

Topology::Topology(const FibreSizes& sizes, std::vector<int> positions)
    : sizes_(sizes), positions_(std::move(positions)) {
    // The loops below index the positions up to no_nucl, so a differing count has to stop here.
    if (static_cast<int>(positions_.size()) != sizes_.no_nucl) {
        throw Error("fibre topology: " + std::to_string(positions_.size()) +
                    " positions for a fibre of " + std::to_string(sizes_.no_nucl) + " cores");
    }
    // Flexible step m lies 146 fibre steps further for every core whose exit
    // junction (flexible step p_i + i) lies at or before it.
    fibre_step_.resize(static_cast<std::size_t>(sizes_.itot_mc));
    // Never reset as m grows, so one pass serves all steps. With positions 10 and 20 the junctions
    // are steps 10 and 21: step 9 maps to 9, step 10 to 156 and step 21 to 313.
    int before = 0;
    for (int m = 0; m < sizes_.itot_mc; ++m) {
        while (before < sizes_.no_nucl &&
               positions_[static_cast<std::size_t>(before)] + before <= m)
            ++before;
        fibre_step_[static_cast<std::size_t>(m)] = m + kCoreSteps * before;
    }
    core_start_.resize(positions_.size());
    for (int i = 0; i < sizes_.no_nucl; ++i) {
        // The mc:: is needed because the member core_start hides the free function of that name.
        core_start_[static_cast<std::size_t>(i)] = mc::core_start(positions_, i);
    }
    run_bounds_.assign(static_cast<std::size_t>(2 * sizes_.no_nucl + 2), 0);
    index_nucl_dna(run_bounds_, positions_, sizes_.len_all);
}

// Binary search, which relies on the core starts being in ascending order.
int Topology::first_moved_core(int k) const {
    // Core i moves with the chain when its first base pair (row c_i) is rebuilt.
    const auto it = std::lower_bound(core_start_.begin(), core_start_.end(), k);
    return static_cast<int>(it - core_start_.begin());
}

}  // namespace mc
