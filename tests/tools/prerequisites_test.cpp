// tools/prerequisites.sh with stand-ins for dpkg-query, id and apt-get on
// its PATH: nothing to do when every package is installed; otherwise, as a
// user, the one apt-get line to run and status 1; as root, apt-get update
// once and a non-interactive install of exactly the missing packages.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/support/files.hpp"
#include "tests/support/run_program.hpp"

namespace {

using testsupport::ProgramRun;
using testsupport::TempDir;

class Prerequisites : public testing::Test {
  protected:
    void SetUp() override {
        // Packages in STUB_REMOVED left only their configuration files,
        // those in STUB_ABSENT were never installed; all others are installed.
        stub("dpkg-query",
             "for name; do :; done\n"
             "case \" $STUB_REMOVED \" in *\" $name \"*) printf 'deinstall ok config-files'; "
             "exit 0 ;; esac\n"
             "case \" $STUB_ABSENT \" in *\" $name \"*) exit 1 ;; esac\n"
             "printf 'install ok installed'\n");
        stub("id", "echo \"$STUB_UID\"\n");
        stub("apt-get", "echo \"$DEBIAN_FRONTEND|$*\" >> '" + bin_.file("apt.log") + "'\n");
    }
    ProgramRun run(const std::string& list, const std::string& uid, const std::string& removed,
                   const std::string& absent) const {
        testsupport::ProgramOptions options;
        options.args = {list};
        options.env = {{"PATH", bin_.path().string() + ":/usr/bin:/bin"},
                       {"STUB_UID", uid},
                       {"STUB_REMOVED", removed},
                       {"STUB_ABSENT", absent}};
        options.unset_env = {"DEBIAN_FRONTEND"};
        return testsupport::run_program(MC_SOURCE_DIR "/tools/prerequisites.sh", options);
    }
    std::string apt_log() const {
        const std::string log = bin_.file("apt.log");
        return std::filesystem::exists(log) ? testsupport::read_file(log) : "";
    }

  private:
    void stub(const std::string& name, const std::string& body) const {
        testsupport::write_file(bin_.file(name), "#!/bin/sh\n" + body);
        chmod(bin_.file(name).c_str(), 0755);
    }
    TempDir bin_;
};

TEST_F(Prerequisites, AUserIsToldTheOneLineToRun) {
    const ProgramRun build = run("build", "1000", "cmake", "gemmi");
    EXPECT_EQ(1, build.exit_status);
    EXPECT_EQ("", build.out);
    EXPECT_EQ("missing Debian packages; run as root: apt-get install cmake\n", build.err);
    const ProgramRun tests = run("test", "1000", "cmake", "gemmi");
    EXPECT_EQ(1, tests.exit_status);
    EXPECT_EQ("missing Debian packages; run as root: apt-get install cmake gemmi\n", tests.err);
    EXPECT_EQ("", apt_log());
}

TEST_F(Prerequisites, RootUpdatesOnceAndInstallsTheMissingOnesWithoutQuestions) {
    const ProgramRun r = run("test", "0", "cmake", "g++ gemmi");
    EXPECT_EQ(0, r.exit_status) << r.err;
    EXPECT_EQ(
        "|update -q\nnoninteractive|install -y -q --no-install-recommends g++ cmake gemmi\n",
        apt_log());
}

TEST_F(Prerequisites, NothingMissingDoesNothingAndAnUnknownListIsRefused) {
    for (const char* uid : {"0", "1000"}) {
        const ProgramRun r = run("test", uid, "", "");
        EXPECT_EQ(0, r.exit_status) << r.err;
        EXPECT_EQ("", r.out + r.err);
    }
    const ProgramRun wrong = run("everything", "0", "", "");
    EXPECT_EQ(2, wrong.exit_status);
    EXPECT_EQ("usage: tools/prerequisites.sh build|test|package\n", wrong.err);
    EXPECT_EQ("", apt_log());
}

}  // namespace
