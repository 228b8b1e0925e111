// The topology's maps agree with the index formulas of the fibre assembly
// for every step, and a wrong count of positions is refused.
#include "mc/fibre/topology.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "mc/base/errors.hpp"
#include "mc/fibre/bodies.hpp"
#include "mc/fibre/distances.hpp"
#include "mc/fibre/fibre.hpp"

namespace {

// The pair of lengths is derived from one number: the first is the second plus 7, and the same 7
// is passed as the last argument, so changing one 7 alone would break the match.
mc::FibreSizes sizes_of(int linker_steps, int cores) {
    return mc::fibre_sizes(cores, {linker_steps + 7, linker_steps}, 7);
}

TEST(Topology, MapsAgreeWithTheAssemblyFormulasAtEveryStep) {
    // The sets cover a lone core near the start, two cores far apart, and neighbouring cores (5
    // and 6) together with one on the last of the 200 linker steps, index 199.
    for (const std::vector<int>& positions :
         {std::vector<int>{2}, std::vector<int>{10, 180}, std::vector<int>{5, 6, 40, 199}}) {
        const mc::FibreSizes sizes = sizes_of(200, static_cast<int>(positions.size()));
        const mc::Topology t(sizes, positions);
        EXPECT_EQ(t.cores(), static_cast<int>(positions.size()));
        for (int m = 0; m < t.flexible_steps(); ++m) {
            ASSERT_EQ(t.fibre_step(m), mc::fibre_step_of_flexible(positions, m)) << "step " << m;
        }
        for (int i = 0; i < t.cores(); ++i)
            EXPECT_EQ(t.core_start(i), mc::core_start(positions, i));
        for (int k = 0; k < t.fibre_steps(); ++k) {
            ASSERT_EQ(t.first_moved_core(k), mc::first_moved_core(positions, k)) << "step " << k;
        }
        // Two bounds per core plus two more: four positions need ten entries.
        std::vector<int> bounds(2 * positions.size() + 2);
        mc::index_nucl_dna(bounds, positions, sizes.len_all);
        EXPECT_EQ(std::vector<int>(t.run_bounds().begin(), t.run_bounds().end()), bounds);
    }
    EXPECT_THROW(mc::Topology(sizes_of(200, 2), {10}), mc::Error);
}

}  // namespace
