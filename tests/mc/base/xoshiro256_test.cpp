// xoshiro256** and its SplitMix64 seeding against the published reference
// outputs of the two generators.
#include "mc/base/xoshiro256.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(Xoshiro256, ReferenceOutputsOfTheState1234) {
    mc::Xoshiro256 g;
    // Setting the state directly bypasses seeding, so a mismatch here points at next() alone. By
    // hand, the first output is rotl(2 * 5, 7) * 9 = 1280 * 9 = 11520; the update then makes s[1]
    // = 2 ^ (3 ^ 1) = 0, which gives the second output, 0.
    g.s = {1, 2, 3, 4};
    const std::vector<std::uint64_t> expected = {11520u,
                                                 0u,
                                                 1509978240u,
                                                 1215971899390074240u,
                                                 1216172134540287360u,
                                                 607988272756665600u,
                                                 16172922978634559625u,
                                                 8476171486693032832u,
                                                 10595114339597558777u,
                                                 2904607092377533576u};
    std::vector<std::uint64_t> got;
    for (std::size_t i = 0; i < expected.size(); ++i) got.push_back(g.next());
    EXPECT_EQ(got, expected);
}

TEST(Xoshiro256, SeededFromTheReferenceOutputsOfSplitMix64) {
    // Not const: splitmix64 advances this variable on each call, which is why the same argument
    // yields five different outputs below.
    std::uint64_t state = 1234567;
    const std::vector<std::uint64_t> expected = {6457827717110365317u, 3203168211198807973u,
                                                 9817491932198370423u, 4593380528125082431u,
                                                 16408922859458223821u};
    std::vector<std::uint64_t> got;
    for (std::size_t i = 0; i < expected.size(); ++i) got.push_back(mc::splitmix64(state));
    EXPECT_EQ(got, expected);
    // A seed's state is the first four of them.
    const mc::Xoshiro256 g = mc::Xoshiro256::seeded(1234567);
    // Order matters: s[0] takes the first output and s[3] the fourth. The fifth expected value
    // checks only the SplitMix64 sequence and has no place in the state.
    EXPECT_EQ(g.s,
              (std::array<std::uint64_t, 4>{expected[0], expected[1], expected[2], expected[3]}));
}

}  // namespace
