// The files of a regular array: positions one repeat length apart after the
// flank, and a linker of a repeated unit or of bases drawn from a seed. The
// digests are those of the files that the ensemble workflow has always
// written for its example study (workflow/config.yaml, study seed 1, which
// derives the linker seeds) and for fibreprep's default linker seed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mc/base/errors.hpp"
#include "mc/base/sha256.hpp"
#include "mc/fibre/regular_array.hpp"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(RegularArray, TheWorkflowsSystemsAreTheFilesTheyHaveAlwaysBeen) {
    const struct {
        int nrl, nucleosomes, flank;
        long long seed;  // -1: the unit
        const char* unit;
        const char* positions_sha256;
        const char* linker_sha256;
    } cases[] = {
        {167, 12, 20, 1301735037, nullptr,
         "938c5edd846ebfc545fdcc375001ee12a4d38d0e054dc9618f2c44eca32272f8",
         "17642d89ffd353047b42705c5e9d6c29a81d0a0fcc32a516b2d68acd078d4f40"},
        {172, 12, 20, 714867019, nullptr,
         "d42882d3e65fac4f2c0602fd546a68daf1a1b6ebe7d6d053a766985c9dea9fd5",
         "21e4a4a86e95b7ddcd0284b5747200bc5c8b0b332a0aa532cd96775c2cb4e0b4"},
        {177, 12, 20, 1065877505, nullptr,
         "1ddb06183a2edf149206abb56aa33c16458c42ed6ab9e80ecd3c1752fa1af6ad",
         "7b5eeac7ced7ae7f380d30e659afe7d9d75a085a48953eb7c9faa789ad17e44c"},
        {187, 12, 20, 89648012, nullptr,
         "784c1a5ae10c05a04249c3e379c5b570ee67cc759434938ce779f5447475a4bd",
         "f505a10010ccf391a2eafa751ee436888cea089acadd89877c00a6e6410a0f96"},
        {197, 12, 20, 737632079, nullptr,
         "bb93248e650317c14e7ff972a0ad60ca07623a0301bd62426fba18bb388ad88e",
         "5123ca8056d4a03006b20cc37a8008f5646d1433bec32139bd4e02867041791d"},
        {174, 3, 5, -1, "ACGTT",
         "f46f6d6de56b4fce739f75d71f1b7e6a05822340215a847029b7b91bc7d4bfdc",
         "66518de2462f673a5b6ac8999527f1bf52d57675219a22a5fbe2cf7221eaaf17"},
        {177, 12, 20, 1, nullptr,
         "1ddb06183a2edf149206abb56aa33c16458c42ed6ab9e80ecd3c1752fa1af6ad",
         "e3dd77e8e7c530257868cb6f3a8a1fd0a14a6dbfc4a08b2995b318e8ac3f7b4c"},
    };
    for (const auto& c : cases) {
        mc::RegularArray array;
        array.nrl = c.nrl;
        array.nucleosomes = c.nucleosomes;
        array.flank = c.flank;
        // A unit and a linker seed exclude each other in check_regular_array, so each row sets
        // just one of them and leaves the other as constructed.
        if (c.unit != nullptr)
            array.unit = c.unit;
        else
            array.linker_seed = c.seed;
        // A refusal is thrown as mc::Error, which would end this test as a failure before any
        // digest is compared.
        mc::check_regular_array(array);
        const mc::ArrayFiles files = mc::regular_array_files(array);
        // The positions do not depend on the linker seed: the two rows with repeat length 177
        // share this digest and differ only in that of the linker.
        EXPECT_EQ(mc::sha256_hex(files.positions), c.positions_sha256) << c.nrl;
        EXPECT_EQ(mc::sha256_hex(files.linker), c.linker_sha256) << c.nrl << " " << c.seed;
    }
}

TEST(RegularArray, PositionsLinkerLengthAndUnitFollowTheRepeatLength) {
    int length = 0;
    // Neighbouring positions are 27 apart, which is the repeat length 174 less 147, so they count
    // linker bases only: 20, 20 + 27 = 47, 47 + 27 = 74.
    EXPECT_THAT(mc::regular_positions(174, 3, 20, length), ElementsAre(20, 47, 74));
    // The call above writes length through its last argument. It comes to 20 + 54 + 21 = 95, which
    // is 21 past the last position, one more than the flank.
    EXPECT_EQ(length, 20 + 2 * 27 + 21);
    // Seven is no multiple of three, so the unit is laid down twice and its third copy is cut
    // after the first base.
    EXPECT_EQ(mc::unit_linker("ACG", 7), "ACGACGA");
    // The seed is fixed, so the counts below come out the same on each run. Their tolerance of 55
    // is about four standard deviations and admits 195 to 305 of each base.
    const std::string linker = mc::random_linker(5, 1000);
    EXPECT_EQ(linker.size(), 1000u);
    EXPECT_EQ(linker.find_first_not_of("ACGT"), std::string::npos);
    // A shorter linker from the same seed is the start of the longer one, so the bases have to be
    // drawn in order and without regard to the length asked for.
    EXPECT_EQ(mc::random_linker(5, 10), linker.substr(0, 10));
    EXPECT_NE(mc::random_linker(6, 1000), linker);
    // Each base about a quarter of the draws (1000 draws: sd 13.7).
    for (char base : std::string("ACGT"))
        EXPECT_NEAR(std::count(linker.begin(), linker.end(), base), 250, 55) << base;
}

TEST(RegularArray, IncompleteOrConflictingOptionsAreRefusedNamingTheOption) {
    const struct {
        // The rows fill the members by position: repeat length, nucleosomes, flank, linker seed,
        // unit. Reordering the members of RegularArray would change what these cases test. The
        // last row asks for nearly 1e11 linker bases (999999 times 99853), far beyond a 32-bit
        // int.
        mc::RegularArray array;
        const char* message;
    } cases[] = {
        {{std::nullopt, 12, {}, {}, {}}, "--nrl: the repeat length of the array is missing"},
        {{177, std::nullopt, {}, {}, {}}, "--nucleosomes: the number of nucleosomes"},
        {{177, 12, {}, 3, "ACGT"}, "--unit: give --unit or --linker-seed, not both"},
        {{100000, 1000000, {}, {}, {}}, "--nucleosomes: a linker of"},
    };
    for (const auto& c : cases) {
        try {
            // Only the check runs here, so the oversized array has to be refused from its numbers,
            // before a linker is built.
            mc::check_regular_array(c.array);
            ADD_FAILURE() << c.message << ": accepted";
        } catch (const mc::Error& e) {
            // The expected text is only a part of the message, so the wording after it may change,
            // but the option's name has to stay.
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
    }
}

}  // namespace
