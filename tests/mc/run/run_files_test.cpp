// The files of a run as its record lists them: patterns whose '*' stands
// for the numbers of one file name, and the list a record from before it was
// kept stands for.
#include "mc/run/run_files.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mc/base/errors.hpp"

namespace {

using ::testing::HasSubstr;

// The record lists a run's files by pattern: a '*' stands for a snapshot
// number, a run length or an energy within one file name, never for a
// directory or nothing.
TEST(RunFiles, APatternStandsForTheNumbersOfOneFileName) {
    const std::vector<std::string> files = mc::fibresim_files(mc::OutputChoice{});
    const struct {
        const char* path;
        bool listed;
    } cases[] = {
        {"output_cart/cart_000000.xyz", true},
        {"output_cart/cart_000000_000012.xyz", true},
        {"output_cart/cart_000000_2147483648.xyz", true},
        {"output_velmora/pars_mcsteps_1_mc_3000000000_metr_2_simann_2_tot_en_-12.3456.dat", true},
        {"output_velmora/pars_mcsteps_1_mc_1000_metr_2_simann_2_tot_en_nan.dat", true},
        {"output_acc/acc_vol_mcsteps_1_mc_5000_metr_2_simann_2_1.dat", true},
        {"output_cart/cart_000000_.xyz", false},
        {"output_cart/cart_000000_1/2.xyz", false},
        {"output_cart/cart_000000_12.xyz.bak", false},
        {"output_cart/Cart_000000.xyz", false},
        {"analysis/notes.txt", false},
    };
    for (const auto& c : cases) EXPECT_EQ(mc::matches_run_file(c.path, files), c.listed) << c.path;

    // Compact outputs list no numbered snapshots or move tables.
    mc::OutputChoice compact;
    compact.outputs = mc::OutputSet::compact;
    const std::vector<std::string> of_compact = mc::fibresim_files(compact);
    EXPECT_FALSE(mc::matches_run_file("output_cart/cart_000000_000012.xyz", of_compact));
    EXPECT_FALSE(mc::matches_run_file("checkpoint/every_move.journal", of_compact));
    EXPECT_TRUE(mc::matches_run_file("output_pos/traj_000000.xtc", of_compact));
}

// A record from before the list was kept stands for the files its program
// writes; a list that is not one of paths stops with one line.
TEST(RunFiles, TheListOfARecordOrOfItsProgram) {
    const nlohmann::json old_run = {{"program", "fibresim"}, {"inputs", nlohmann::json::array()}};
    const auto listed = mc::recorded_run_files(old_run, "run.json");
    ASSERT_TRUE(listed.has_value());
    EXPECT_TRUE(mc::matches_run_file(
        "output_acc/acc_dna_mc_mcsteps_1_mc_2000_metr_2_simann_2_1.dat", *listed));
    EXPECT_FALSE(mc::recorded_run_files({{"program", "fibreprep"}}, "run.json").has_value());
    try {
        mc::recorded_run_files({{"program", "fibresim"}, {"files", {"a", 1}}}, "out/run.json");
        ADD_FAILURE() << "a list with a number taken";
    } catch (const mc::Error& e) {
        EXPECT_THAT(e.what(), HasSubstr("out/run.json: files: expected a list of paths"));
    }
}

}  // namespace
