/*
 * Checks the program's random numbers: where the seed comes from, the range of the draws, saved
 * states, the cursor that draws in blocks, and the choice between rand and xoshiro256**. The
 * generator is state of the whole process, so tests seed it, record a stream, seed it again and
 * compare. A GeneratorCursor takes that state over for its lifetime and gives it back when
 * destroyed, which is why cursors stand in blocks of their own before other draws are made. Tests
 * that select xoshiro256** must put rand back for those that follow.
 */
#include "mc/base/random.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "mc/base/errors.hpp"

namespace {

class SeedFromEnvironment : public ::testing::Test {
protected:
    // Runs after a failed assertion too, so a seed set by one test does not reach the next.
    void TearDown() override { unsetenv("MC_SEED"); }
};

TEST_F(SeedFromEnvironment, McSeedOverridesTheProgramSeed) {
    unsetenv("MC_SEED");
    EXPECT_EQ(mc::resolve_seed(1234u), 1234u);
    setenv("MC_SEED", "42", 1);
    EXPECT_EQ(mc::resolve_seed(1234u), 42u);
    // 2^32 - 1 is the largest seed that fits; the next test refuses 4294967296, one more.
    setenv("MC_SEED", "4294967295", 1);
    EXPECT_EQ(mc::resolve_seed(1u), 4294967295u);

    // Seeding makes the stream reproducible.
    setenv("MC_SEED", "42", 1);
    // The return value is the seed in use, 42 from the variable and not the 5 passed in.
    EXPECT_EQ(mc::seed_generator(5), 42u);
    const int first = mc::draw_raw();
    std::srand(42);
    EXPECT_EQ(first, std::rand());
}

TEST_F(SeedFromEnvironment, BadSeedIsAnError) {
    // "-1" has to be refused explicitly: strtoul would accept it and wrap it to a large number.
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
    // Seeding twice with 3 gives the same raw number to both sides. The range is closed: a raw
    // 2147483647, the largest that glibc's rand returns, gives exactly 1.0, while uniform numbers
    // from xoshiro256** stay below 1.
    std::srand(3);
    const int raw = std::rand();
    std::srand(3);
    EXPECT_EQ(mc::draw_uniform(), raw / 2147483647.0);
}

// Takes the draws from the selected generator and moves it on by count.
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
        // 70 draws go round the table of 31 words more than twice, so each word of the saved state
        // has an effect on them.
        const std::vector<int> expected = draws(70);
        // The same seed and skip without a save in between: a save that moved the stream would
        // show as a shift here.
        std::srand(2024);
        for (int i = 0; i < skip; ++i) std::rand();
        EXPECT_EQ(draws(70), expected) << "saving advanced the stream";

        std::srand(99);
        mc::restore_generator_state(state);
        EXPECT_EQ(draws(70), expected);
        // The state in use has been drawn from 70 times by now; restoring it again must start from
        // the saved words, not from the used ones.
        mc::restore_generator_state(state);
        EXPECT_EQ(draws(35), std::vector<int>(expected.begin(), expected.begin() + 35));
        // rand and srand go on working on the restored table.
        mc::restore_generator_state(state);
        EXPECT_EQ(std::rand(), expected[0]);
        std::srand(7);
        const int after_reseed = std::rand();
        // Restoring a state just saved changes nothing in the stream but puts another restored
        // table in use. A reseed must fill that one as it filled the one before, giving the same
        // first number.
        mc::restore_generator_state(mc::save_generator_state());
        std::srand(7);
        EXPECT_EQ(std::rand(), after_reseed);
    }
}

TEST(GeneratorCursor, GivesRandsStreamAndLeavesTheGeneratorWhereRandWouldBe) {
    // Lengths across many wraps of the 31-word table and the cursor's blocks
    // of 93, from several seeds
    // and positions; after the cursor, rand continues the same stream.
    for (const unsigned int seed : {1u, 2024u, 4294967295u}) {
        for (const int length : {0, 1, 3, 31, 32, 93, 94, 124, 100000}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", length " << length);
            std::srand(seed);
            // The remainder varies where in the table the cursor starts: length 31 skips 2 draws,
            // 93 skips 6 and 124 skips 8.
            for (int i = 0; i < length % 29; ++i) std::rand();
            const std::vector<int> expected = draws(length + 50);
            std::srand(seed);
            for (int i = 0; i < length % 29; ++i) std::rand();
            std::vector<int> got;
            {
                mc::GeneratorCursor cursor;
                for (int i = 0; i < length; ++i) got.push_back(static_cast<int>(cursor.raw()));
            }
            // The cursor is gone by now, so these 50 come from rand itself and show that the state
            // was handed back at the right place.
            for (int i = 0; i < 50; ++i) got.push_back(std::rand());
            ASSERT_EQ(got, expected);
        }
    }
    // Uniform draws as draw_uniform makes them; cursors one after another.
    std::srand(8);
    // Each cursor below is a temporary that dies at the end of its statement, so the second one
    // starts from the state the first gave back after a single draw.
    const double first = mc::draw_uniform(), second = mc::draw_uniform();
    std::srand(8);
    { EXPECT_EQ(mc::GeneratorCursor().uniform(), first); }
    { EXPECT_EQ(mc::GeneratorCursor().uniform(), second); }
}

TEST(GeneratorCursor, DiscardedDrawsLeaveTheStreamWhereSingleDiscardsDo) {
    // Below and above the count from which a cursor is used, across its
    // blocks, for rand and for xoshiro256**.
    for (const mc::GeneratorKind kind : {mc::GeneratorKind::rand, mc::GeneratorKind::xoshiro256}) {
        mc::select_generator({kind, "test"});
        for (const int count : {0, 1, 63, 64, 93, 94, 1000}) {
            SCOPED_TRACE(testing::Message() << mc::generator_name(kind) << ", count " << count);
            mc::seed_selected_generator(31);
            // The reference discards one at a time. The next three draws show where the stream
            // stands; a braced list is evaluated from left to right, so their order is fixed.
            for (int i = 0; i < count; ++i) mc::draw_discard();
            const std::vector<int> expected = {mc::draw_raw(), mc::draw_raw(), mc::draw_raw()};
            mc::seed_selected_generator(31);
            mc::discard_draws(count);
            EXPECT_EQ((std::vector<int>{mc::draw_raw(), mc::draw_raw(), mc::draw_raw()}), expected);
        }
    }
    // This test has no fixture to put rand back.
    mc::select_generator({});
}

TEST(GeneratorCursor, ASavedStateSeesTheCursorsDrawsAndARestoredOneIsDrawnOnByIt) {
    std::srand(77);
    {
        mc::GeneratorCursor cursor;
        // 45 draws pass the end of the 31-word table once, so the position given back is not
        // simply the number of draws.
        for (int i = 0; i < 45; ++i) cursor.raw();
    }
    const mc::GeneratorState state = mc::save_generator_state();
    const std::vector<int> expected = draws(40);
    // Moves the generator elsewhere, so the draws below can match only through the restored state.
    std::srand(1);
    mc::restore_generator_state(state);
    std::vector<int> got;
    {
        mc::GeneratorCursor cursor;
        for (int i = 0; i < 40; ++i) got.push_back(static_cast<int>(cursor.raw()));
    }
    EXPECT_EQ(got, expected);
}

TEST(GeneratorCursor, OnlyOneHoldsTheStateAndTheStateIsNotReadOrSetMeanwhile) {
    std::srand(3);
    const mc::GeneratorState before = mc::save_generator_state();
    {
        mc::GeneratorCursor cursor;
        // The refused second cursor must not release the first one's hold: the two calls after it
        // have to be refused as well.
        EXPECT_THROW(mc::GeneratorCursor(), mc::Error);
        EXPECT_THROW(mc::save_generator_state(), mc::Error);
        EXPECT_THROW(mc::restore_generator_state(before), mc::Error);
        cursor.raw();
    }
    // The refused calls left the stream alone: one draw was made.
    const mc::GeneratorState after = mc::save_generator_state();
    // Seed 3 and one draw rebuild the expected state, which is compared as a whole and not just by
    // its next number.
    std::srand(3);
    std::rand();
    EXPECT_EQ(after, mc::save_generator_state());
}

TEST(GeneratorCursorDeathTest, ADrawOrReseedBehindTheCursorsBackStopsTheProgram) {
    // In this style the child runs the test program anew up to the statement instead of going on
    // from a fork. The cursor is destroyed at the end of each statement, the last point at which
    // it can notice that the state moved under it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            mc::GeneratorCursor cursor;
            std::rand();
        },
        "drawn from or reseeded while a generator cursor held its state");
    EXPECT_DEATH(
        {
            mc::GeneratorCursor cursor;
            std::srand(5);
        },
        "drawn from or reseeded while a generator cursor held its state");
}

TEST(GeneratorState, ACorruptStateIsRefused) {
    mc::GeneratorState state = mc::save_generator_state();
    // The first word tells what kind of state follows, so a wrong one must be refused before the
    // rest is used.
    state[0] = 7;
    EXPECT_THROW(mc::restore_generator_state(state), mc::Error);
}

// ---- the choice of generator -------------------------------------------

// Each test starts and ends with rand selected and no MC_GENERATOR.
class Xoshiro : public ::testing::Test {
  protected:
    void SetUp() override { unsetenv("MC_GENERATOR"); }
    void TearDown() override {
        unsetenv("MC_GENERATOR");
        // An empty choice means rand, whatever generator a test selected or restored.
        mc::select_generator({});
    }
    static void select() { mc::select_generator({mc::GeneratorKind::xoshiro256, "--generator"}); }
};

TEST_F(Xoshiro, ChosenByOptionThenEnvironmentAndNamedInErrors) {
    EXPECT_EQ(mc::resolve_generator().kind, mc::GeneratorKind::rand);
    EXPECT_EQ(mc::resolve_generator().source, "default");
    setenv("MC_GENERATOR", "xoshiro256**", 1);
    EXPECT_EQ(mc::resolve_generator().kind, mc::GeneratorKind::xoshiro256);
    EXPECT_EQ(mc::resolve_generator().source, "MC_GENERATOR");
    // MC_GENERATOR still says xoshiro256** here, so this shows that the option goes before the
    // variable.
    const mc::GeneratorChoice option = mc::resolve_generator(std::string("rand"));
    EXPECT_EQ(option.kind, mc::GeneratorKind::rand);
    EXPECT_EQ(option.source, "--generator");
    // Names must match exactly: "xoshiro256" lacks the two stars and "Rand" differs by its
    // capital.
    for (const char* bad : {"", "xoshiro256", "Rand", "mt19937"}) {
        SCOPED_TRACE(bad);
        setenv("MC_GENERATOR", bad, 1);
        try {
            mc::resolve_generator();
            ADD_FAILURE() << "accepted";
        } catch (const mc::Error& e) {
            EXPECT_EQ(std::string(e.what()), std::string("MC_GENERATOR: expected rand or "
                                                         "xoshiro256** but found '") +
                                                 bad + "'");
        }
        EXPECT_THROW(mc::resolve_generator(std::string(bad)), mc::Error);
    }
    EXPECT_STREQ(mc::generator_name(mc::GeneratorKind::xoshiro256), "xoshiro256**");
    EXPECT_STREQ(mc::generator_name(mc::GeneratorKind::rand), "rand");
}

TEST_F(Xoshiro, DrawsTakeOneOutputEachInTheirRangeAndLeaveRandAlone) {
    select();
    EXPECT_EQ(mc::selected_generator().source, "--generator");
    // Notes the first number rand gives after seed 5 and rewinds. The same number further down
    // proves that none of the draws between touched rand.
    std::srand(5);
    const int rand_next = std::rand();
    std::srand(5);
    mc::seed_selected_generator(1234567);
    // A separate generator that must move in step: one next() for each draw or discard. A shift by
    // 33 leaves the upper 31 of 64 bits, from 0 to 2^31 - 1; a shift by 11 leaves 53 bits, and
    // times 2^-53 the largest is 1 - 2^-53, just below 1.
    mc::Xoshiro256 reference = mc::Xoshiro256::seeded(1234567);
    EXPECT_EQ(mc::draw_raw(), static_cast<int>(reference.next() >> 33));
    EXPECT_EQ(mc::draw_uniform(), static_cast<double>(reference.next() >> 11) * 0x1p-53);
    mc::draw_discard();
    reference.next();
    EXPECT_EQ(mc::draw_raw(), static_cast<int>(reference.next() >> 33));
    EXPECT_EQ(std::rand(), rand_next);  // rand was not drawn from

    // Raw draws fill [0, 2^31 - 1]; uniform numbers stay below 1 and reach
    // both halves of every bit's range.
    int low = 2147483647, high = 0;
    double top = 0.0;
    for (int i = 0; i < 200000; ++i) {
        const int r = mc::draw_raw();
        low = std::min(low, r), high = std::max(high, r);
        const double u = mc::draw_uniform();
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
        top = std::max(top, u);
    }
    // 2^20 out of 2^31 is one in 2048, so about 98 of the 200000 draws should fall this low and as
    // many this high. About 20 uniform numbers should exceed 1 - 1e-4. The seed is fixed, so the
    // outcome does not vary between runs.
    EXPECT_LT(low, 1 << 20);
    EXPECT_GT(high, 2147483647 - (1 << 20));
    EXPECT_GT(top, 1.0 - 1e-4);

    // Selecting starts from seed 1, as rand does.
    select();
    mc::Xoshiro256 one = mc::Xoshiro256::seeded(1);
    EXPECT_EQ(mc::draw_raw(), static_cast<int>(one.next() >> 33));
}

TEST_F(Xoshiro, CursorGivesTheSameStreamAndTheStateIsSavedAndRestoredExactly) {
    select();
    for (const int length : {0, 1, 94, 1000}) {
        SCOPED_TRACE(length);
        mc::seed_selected_generator(99);
        std::vector<double> expected;
        // Every third draw is uniform, which mixes both kinds in one stream. Raw numbers have 31
        // bits and are held exactly by a double, so comparing for equality is sound.
        for (int i = 0; i < length + 20; ++i)
            expected.push_back(i % 3 == 0 ? mc::draw_uniform() : mc::draw_raw());
        mc::seed_selected_generator(99);
        std::vector<double> got;
        {
            mc::GeneratorCursor cursor;
            for (int i = 0; i < length; ++i)
                got.push_back(i % 3 == 0 ? cursor.uniform() : cursor.raw());
        }
        // Counting on from length keeps the pattern of uniform and raw draws in step with the
        // expected list.
        for (int i = length; i < length + 20; ++i)
            got.push_back(i % 3 == 0 ? mc::draw_uniform() : mc::draw_raw());
        EXPECT_EQ(got, expected);
    }

    // A saved state, restored under rand in another stream, goes on with
    // xoshiro256** exactly; a saved rand state brings rand back.
    mc::seed_selected_generator(7);
    // One discard moves the state away from that of a fresh seed, so restoring by seeding again
    // would not pass.
    mc::draw_discard();
    const mc::GeneratorState state = mc::save_generator_state();
    EXPECT_EQ(state[0], mc::kXoshiroStateTag);
    const std::vector<int> expected = draws(50);
    mc::select_generator({});
    std::srand(3);
    // Saved before rand_first is drawn, so the restored state must give that number again.
    const mc::GeneratorState rand_state = mc::save_generator_state();
    const int rand_first = std::rand();
    mc::restore_generator_state(state);
    // Restoring also changes the selected generator: the tag in the first word decides, not the
    // selection made before.
    EXPECT_EQ(mc::selected_generator().kind, mc::GeneratorKind::xoshiro256);
    EXPECT_EQ(draws(50), expected);
    mc::restore_generator_state(rand_state);
    EXPECT_EQ(mc::selected_generator().kind, mc::GeneratorKind::rand);
    EXPECT_EQ(mc::draw_raw(), rand_first);

    // Not a saved state: words after the state, or the all-zero state.
    mc::GeneratorState bad = state;
    bad[9] = 1;
    EXPECT_THROW(mc::restore_generator_state(bad), mc::Error);
    // From an all-zero state xoshiro256** would produce nothing but zeros, so it is refused even
    // with the right tag.
    bad = {};
    bad[0] = mc::kXoshiroStateTag;
    EXPECT_THROW(mc::restore_generator_state(bad), mc::Error);
    // The refused restores must leave the selection alone as well, not switch on reading the tag.
    EXPECT_EQ(mc::selected_generator().kind, mc::GeneratorKind::rand);
}

// GoogleTest runs suites whose names end in DeathTest before the others; deriving keeps the set-up
// and the return to rand.
class XoshiroDeathTest : public Xoshiro {};

TEST_F(XoshiroDeathTest, NoOtherDrawOrChoiceWhileACursorHoldsTheState) {
    select();
    {
        mc::GeneratorCursor cursor;
        // Choosing a generator or saving its state under a cursor throws, and the program can go
        // on. A draw or a reseed, as in the statements below, ends it.
        EXPECT_THROW(mc::select_generator({}), mc::Error);
        EXPECT_THROW(mc::save_generator_state(), mc::Error);
    }
    // The child repeats the test from its start, so select() above takes effect there too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            mc::GeneratorCursor cursor;
            mc::draw_discard();
        },
        "drawn from or reseeded while a generator cursor held its state");
    EXPECT_DEATH(
        {
            mc::GeneratorCursor cursor;
            mc::seed_selected_generator(5);
        },
        "drawn from or reseeded while a generator cursor held its state");
}

}  // namespace
