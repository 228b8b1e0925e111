// The lock of an output tree: a second holder is refused at once and told
// who holds it; the lock of a process that died blocks nothing; a link in
// the lock file's place is not followed.
#include "mc/base/tree_lock.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>

#include "mc/base/errors.hpp"
#include "tests/support/files.hpp"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

std::string refusal(const std::string& root) {
    try {
        const mc::OutputTreeLock second(root, "fibresim");
    } catch (const mc::Error& e) {
        return e.what();
    }
    return "(locked twice)";
}

TEST(OutputTreeLock, ASecondHolderIsRefusedNamingTheFirstUntilItLetsGo) {
    testsupport::TempDir dir;
    const std::string root = dir.path().string();
    auto first = std::make_unique<mc::OutputTreeLock>(root, "fibreprep");
    ASSERT_TRUE(first->locked());
    const std::string pid = std::to_string(getpid());
    EXPECT_THAT(testsupport::read_file(dir.path() / ".lock"),
                StartsWith("fibreprep, process " + pid + " on "));
    EXPECT_THAT(refusal(root), StartsWith(root + ": in use by fibreprep, process " + pid + " on "));
    EXPECT_THAT(refusal(root), HasSubstr("one process at a time writes an output directory"));

    // Let go: the file is emptied, the next holder takes it.
    first.reset();
    EXPECT_EQ(testsupport::read_file(dir.path() / ".lock"), "");
    EXPECT_EQ(refusal(root), "(locked twice)");
}

TEST(OutputTreeLock, TheLockOfAKilledProcessBlocksNothing) {
    testsupport::TempDir dir;
    const std::string root = dir.path().string();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Holds the lock and dies without letting go.
        new mc::OutputTreeLock(root, "fibresim");
        raise(SIGKILL);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_THAT(testsupport::read_file(dir.path() / ".lock"),
                StartsWith("fibresim, process " + std::to_string(child)));
    const mc::OutputTreeLock after(root, "fibresim");
    EXPECT_TRUE(after.locked());
}

TEST(OutputTreeLock, ALinkInPlaceOfTheLockFileIsNotFollowed) {
    testsupport::TempDir dir;
    testsupport::write_file(dir.path() / "elsewhere", "kept");
    fs::create_symlink(dir.path() / "elsewhere", dir.path() / ".lock");
    EXPECT_THAT(refusal(dir.path().string()), HasSubstr("/.lock: cannot lock file: "));
    EXPECT_EQ(testsupport::read_file(dir.path() / "elsewhere"), "kept");
}

}  // namespace
