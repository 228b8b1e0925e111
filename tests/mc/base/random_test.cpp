#include "mc/base/random.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "mc/base/errors.hpp"

namespace {

class SeedFromEnvironment : public ::testing::Test {
protected:
    void TearDown() override { unsetenv("MC_SEED"); }
};

TEST_F(SeedFromEnvironment, McSeedOverridesTheProgramSeed) {
    unsetenv("MC_SEED");
    EXPECT_EQ(mc::resolve_seed(1234u), 1234u);
    setenv("MC_SEED", "42", 1);
    EXPECT_EQ(mc::resolve_seed(1234u), 42u);
    setenv("MC_SEED", "4294967295", 1);
    EXPECT_EQ(mc::resolve_seed(1u), 4294967295u);

    // Seeding makes the stream reproducible.
    setenv("MC_SEED", "42", 1);
    EXPECT_EQ(mc::seed_generator(5), 42u);
    const int first = mc::draw_raw();
    std::srand(42);
    EXPECT_EQ(first, std::rand());
}

TEST_F(SeedFromEnvironment, BadSeedIsAnError) {
    for (const char* bad : {"", "abc", "12x", "-1", "4294967296", "1.5"}) {
        setenv("MC_SEED", bad, 1);
        try {
            mc::resolve_seed(1);
            ADD_FAILURE() << "accepted " << bad;
        } catch (const mc::Error& e) {
            EXPECT_THAT(e.what(), ::testing::StartsWith("MC_SEED: expected a decimal integer"));
        }
    }
}

TEST(Draws, UniformDrawsAreRawDrawsOver2147483647) {
    std::srand(3);
    const int raw = std::rand();
    std::srand(3);
    EXPECT_EQ(mc::draw_uniform(), raw / 2147483647.0);
}

}  // namespace
