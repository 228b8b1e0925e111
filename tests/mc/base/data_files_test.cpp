// Where a model file is read from: the working directory first, then --data,
// then CHROMATIN_MC_DATA, then the installed data (in the build tree: data/).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "mc/base/data_files.hpp"
#include "mc/base/errors.hpp"
#include "tests/support/files.hpp"
#include "tests/support/process_state.hpp"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testsupport::ScopedCwd;
using testsupport::ScopedEnv;
using testsupport::TempDir;

// --data for the lifetime of the object.
struct GivenData {
    explicit GivenData(const std::string& path) { mc::set_data_directory(path); }
    ~GivenData() { mc::set_data_directory(""); }
};

TEST(ModelFiles, TheWorkingDirectoryWinsThenDataThenTheVariableThenTheInstalledData) {
    TempDir here, given, named;
    ScopedCwd cwd(here.path());
    for (const TempDir* d : {&given, &named}) testsupport::write_file(d->file("a.dat"), "a\n");
    testsupport::write_file(named.file("b.dat"), "b\n");

    // Nothing chosen: the installed data, which is data/ in the build tree.
    {
        ScopedEnv unset(mc::kDataVariable);
        EXPECT_EQ(mc::data_directory().from, "installed");
        EXPECT_TRUE(fs::equivalent(mc::model_file("seq_nucl_1kx5.dat"),
                                   testsupport::data_file("seq_nucl_1kx5.dat")));
    }
    ScopedEnv variable(mc::kDataVariable, named.path().string());
    EXPECT_EQ(mc::model_file("a.dat"), named.file("a.dat"));
    {
        // --data replaces the variable: b.dat is not looked for there.
        GivenData data(given.path().string());
        EXPECT_EQ(mc::model_file("a.dat"), given.file("a.dat"));
        EXPECT_FALSE(mc::find_model_file("b.dat").has_value());
    }
    // A file of the name here wins, even one that its reader will refuse.
    testsupport::write_file(here.file("a.dat"), "here\n");
    fs::create_symlink("nowhere", here.path() / "b.dat");
    EXPECT_EQ(mc::model_file("a.dat"), "a.dat");
    EXPECT_EQ(mc::model_file("b.dat"), "b.dat");
}

TEST(ModelFiles, AMissingFileNamesWhereItWasLookedForAndHowToPointElsewhere) {
    TempDir here, named;
    ScopedCwd cwd(here.path());
    ScopedEnv variable(mc::kDataVariable, named.path().string());
    try {
        mc::model_file("stif_qfm1_k_avg_miniorb.dat");
        ADD_FAILURE() << "found";
    } catch (const mc::InputError& e) {
        EXPECT_EQ(e.file(), "stif_qfm1_k_avg_miniorb.dat");
        EXPECT_EQ(std::string(e.what()),
                  "stif_qfm1_k_avg_miniorb.dat: no such model file in the working directory nor "
                  "in " + named.path().string() +
                      " (named by CHROMATIN_MC_DATA); give the directory of the model data with "
                      "--data DIR or CHROMATIN_MC_DATA=DIR, or put the file in the working "
                      "directory");
    }
    GivenData data(here.path().string() + "/none");
    EXPECT_THROW(
        {
            try {
                mc::model_file("x.dat");
            } catch (const mc::Error& e) {
                EXPECT_THAT(e.what(), HasSubstr("/none (given by --data)"));
                throw;
            }
        },
        mc::InputError);
}

}  // namespace
