// Equipartition of chainsim's chain over many independent runs, to a
// fifth of the fast test's tolerance.
#include <gtest/gtest.h>

#include "tests/programs/chain_run.hpp"

TEST(ChainPhysics, EquipartitionOverManyRuns) {
    chaintest::expect_equipartition(1000, 5000);
}
