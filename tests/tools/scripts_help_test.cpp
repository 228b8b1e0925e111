// Every script of tools/ answers --help with what it does and how it is run,
// and does nothing else: no build, no package check, no directory made (a
// build script took --help for its build directory, the example script for
// its bin directory).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/support/files.hpp"
#include "tests/support/run_program.hpp"

namespace {

namespace fs = std::filesystem;
using testsupport::ProgramOptions;
using testsupport::ProgramRun;
using testsupport::TempDir;

const fs::path kTools = fs::path(MC_SOURCE_DIR) / "tools";

std::set<fs::path> tree(const fs::path& top) {
    std::set<fs::path> paths;
    for (const auto& entry : fs::recursive_directory_iterator(top)) paths.insert(entry.path());
    return paths;
}

TEST(ToolScripts, HelpSaysWhatTheScriptDoesAndDoesNothingElse) {
    int scripts = 0;
    for (const auto& entry : fs::directory_iterator(kTools)) {
        const fs::path script = entry.path();
        if (script.extension() != ".sh") continue;
        ++scripts;
        // A copy of the script alone in a tree of its own: the scripts work
        // from the top of the tree they are in.
        TempDir top;
        fs::create_directories(top.path() / "tools");
        fs::copy_file(script, top.path() / "tools" / script.filename());
        const std::set<fs::path> before = tree(top.path());
        for (const char* option : {"--help", "-h"}) {
            ProgramOptions options;
            options.args = {(top.path() / "tools" / script.filename()).string(), option};
            options.cwd = top.path();
            options.env = {{"PATH", "/usr/bin:/bin"}};
            options.timeout_seconds = 10;
            const ProgramRun run = testsupport::run_program("/bin/sh", options);
            const std::string name = script.filename().string() + " " + option;
            EXPECT_EQ(run.exit_status, 0) << name << ": " << run.err;
            EXPECT_EQ(run.err, "") << name;
            EXPECT_GT(run.out.size(), 20u) << name;
            EXPECT_FALSE(run.out.starts_with('#')) << name << ": the comment marks are taken off";
            EXPECT_THAT(run.out, ::testing::Not(::testing::HasSubstr("set -eu"))) << name;
            EXPECT_EQ(tree(top.path()), before) << name << " made files";
        }
    }
    EXPECT_GT(scripts, 0) << "no scripts found in " << kTools;
}

}  // namespace
