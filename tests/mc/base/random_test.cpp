#include "mc/base/random.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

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

std::vector<int> draws(int count) {
    std::vector<int> out;
    for (int i = 0; i < count; ++i) out.push_back(mc::draw_raw());
    return out;
}

TEST(GeneratorState, ARestoredStateRepeatsTheStreamAndSavingDoesNotAdvanceIt) {
    // Positions across the table's wrap (31 words), and a state restored
    // while another restored state is in use.
    for (int skip : {0, 1, 30, 31, 100}) {
        SCOPED_TRACE(skip);
        std::srand(2024);
        for (int i = 0; i < skip; ++i) std::rand();
        const mc::GeneratorState state = mc::save_generator_state();
        const std::vector<int> expected = draws(70);
        std::srand(2024);
        for (int i = 0; i < skip; ++i) std::rand();
        EXPECT_EQ(draws(70), expected) << "saving advanced the stream";

        std::srand(99);
        mc::restore_generator_state(state);
        EXPECT_EQ(draws(70), expected);
        mc::restore_generator_state(state);
        EXPECT_EQ(draws(35), std::vector<int>(expected.begin(), expected.begin() + 35));
        // rand and srand go on working on the restored table.
        mc::restore_generator_state(state);
        EXPECT_EQ(std::rand(), expected[0]);
        std::srand(7);
        const int after_reseed = std::rand();
        mc::restore_generator_state(mc::save_generator_state());
        std::srand(7);
        EXPECT_EQ(std::rand(), after_reseed);
    }
}

TEST(GeneratorState, ACorruptStateIsRefused) {
    mc::GeneratorState state = mc::save_generator_state();
    state[0] = 7;
    EXPECT_THROW(mc::restore_generator_state(state), mc::Error);
}

}  // namespace
