// Every script of tools/ and of the examples answers --help with what it
// does and how it is run, and does nothing else: no build, no package check,
// no directory made (a build script took --help for its build directory, the
// example scripts for their bin directory or built and ran the example).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/files.hpp"
#include "tests/support/run_program.hpp"

namespace {

namespace fs = std::filesystem;
using testsupport::ProgramOptions;
using testsupport::ProgramRun;
using testsupport::TempDir;

const fs::path kSource = fs::path(MC_SOURCE_DIR);

// The shell scripts of tools/ and of each example, relative to the top.
std::vector<fs::path> scripts() {
    std::vector<fs::path> found;
    std::vector<fs::path> dirs{"tools"};
    for (const auto& example : fs::directory_iterator(kSource / "examples"))
        if (example.is_directory()) dirs.push_back(fs::relative(example.path(), kSource));
    for (const fs::path& dir : dirs)
        for (const auto& entry : fs::directory_iterator(kSource / dir))
            if (entry.path().extension() == ".sh") found.push_back(dir / entry.path().filename());
    return found;
}

std::set<fs::path> tree(const fs::path& top) {
    std::set<fs::path> paths;
    for (const auto& entry : fs::recursive_directory_iterator(top)) paths.insert(entry.path());
    return paths;
}

TEST(ToolScripts, HelpSaysWhatTheScriptDoesAndDoesNothingElse) {
    const std::vector<fs::path> all = scripts();
    for (const fs::path& script : all) {
        // A copy of the script alone in a tree of its own: the scripts work
        // from the top of the tree they are in.
        TempDir top;
        fs::create_directories(top.path() / script.parent_path());
        fs::copy_file(kSource / script, top.path() / script);
        const std::set<fs::path> before = tree(top.path());
        for (const char* option : {"--help", "-h"}) {
            ProgramOptions options;
            options.args = {(top.path() / script).string(), option};
            options.cwd = top.path();
            options.env = {{"PATH", "/usr/bin:/bin"}};
            options.timeout_seconds = 10;
            const ProgramRun run = testsupport::run_program("/bin/sh", options);
            const std::string name = script.string() + " " + option;
            EXPECT_EQ(run.exit_status, 0) << name << ": " << run.err;
            EXPECT_EQ(run.err, "") << name;
            EXPECT_GT(run.out.size(), 20u) << name;
            EXPECT_FALSE(run.out.starts_with('#')) << name << ": the comment marks are taken off";
            EXPECT_THAT(run.out, ::testing::Not(::testing::HasSubstr("set -eu"))) << name;
            EXPECT_EQ(tree(top.path()), before) << name << " made files";
        }
    }
    for (const char* expected : {"tools/run_example.sh", "examples/chain56/run.sh"})
        EXPECT_TRUE(std::find(all.begin(), all.end(), fs::path(expected)) != all.end())
            << expected << " was not found under " << kSource;
}

}  // namespace
