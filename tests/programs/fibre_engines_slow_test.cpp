// fibresim gives the same output tree under both engines on a fibre of 50
// nucleosomes (1000 iterations; the reference engine takes about 20 s).
#include <gtest/gtest.h>

#include "tests/support/engine_runs.hpp"
#include "tests/support/fibre_program_runs.hpp"

namespace {

TEST(FibreEnginesLong, FibresimRunsTheSameUnderBothEnginesOnFiftyNucleosomes) {
    testsupport::expect_same_fibresim_trees(testsupport::repeated_unit_case(50), "1", 0);
}

}  // namespace
