// The checks every reader makes before it reads: what is not a regular file
// is refused without being opened for long (a FIFO would block, /dev/zero
// never ends), a file above the limit is refused, and a file changed in
// place must be the file itself, not a link to one elsewhere.
#include "mc/base/parse.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "mc/base/errors.hpp"
#include "mc/base/sha256.hpp"
#include "tests/support/files.hpp"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Returns the error's text, or a text that matches no expected message, so that a read that
// wrongly succeeds fails the comparison. Exceptions other than mc::Error pass through.
std::string message_of(const std::function<void()>& read) {
    try {
        read();
    } catch (const mc::Error& e) {
        return e.what();
    }
    return "(read without an error)";
}

TEST(InputFiles, WhatIsNotARegularFileIsRefusedBeforeItIsRead) {
    testsupport::TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    fs::create_directory(dir.path() / "directory");
    // A reader follows the link and judges its target: the message names a character device, not a
    // symbolic link. Links themselves are refused in the last test.
    fs::create_symlink("/dev/zero", dir.path() / "zero");
    const struct {
        const char* name;
        const char* found;
    } cases[] = {{"fifo", "a FIFO"},
                 {"directory", "a directory"},
                 {"zero", "a character device"},
                 {"missing", "No such file or directory"}};
    for (const auto& c : cases) {
        const std::string path = dir.file(c.name);
        // A missing path is reported as not readable, the others as not regular.
        const std::string expected =
            std::string(c.found) == "No such file or directory"
                ? "expected a readable file but found " + std::string(c.found)
                : "expected a regular file but found " + std::string(c.found);
        EXPECT_EQ(message_of([&] { mc::read_text_file(path); }), path + ": " + expected) << c.name;
        EXPECT_THAT(message_of([&] { mc::sha256_file(path); }), HasSubstr(c.found)) << c.name;
    }
}

TEST(InputFiles, AFileAboveTheLimitIsRefusedAndOneWithinItReadWhole) {
    testsupport::TempDir dir;
    // Ten digits and the newline make 11 bytes, so a limit of 11 is just met and a limit of 10 is
    // passed by one: the limit itself is allowed.
    testsupport::write_file(dir.file("eleven"), "0123456789\n");
    EXPECT_EQ(mc::read_text_file(dir.file("eleven"), 11), "0123456789\n");
    EXPECT_EQ(
        message_of([&] { mc::read_text_file(dir.file("eleven"), 10); }),
        dir.file("eleven") + ": expected an input file of at most 10 bytes but found 11 bytes");
}

TEST(InputFiles, AFileChangedInPlaceMustBeTheFileItself) {
    testsupport::TempDir dir;
    testsupport::write_file(dir.file("journal"), "");
    testsupport::write_file(dir.file("elsewhere"), "kept");
    // The target is a regular file, so a check that followed the link would accept it; the link
    // itself has to be examined.
    fs::create_symlink(dir.path() / "elsewhere", dir.path() / "link");
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    EXPECT_NO_THROW(mc::refuse_link_or_special_file(dir.file("journal")));
    // A file that does not exist yet is no error here, unlike in the readers above.
    EXPECT_NO_THROW(mc::refuse_link_or_special_file(dir.file("absent")));
    EXPECT_EQ(message_of([&] { mc::refuse_link_or_special_file(dir.file("link")); }),
              dir.file("link") + ": expected a regular file but found a symbolic link");
    EXPECT_THAT(message_of([&] { mc::refuse_link_or_special_file(dir.file("fifo")); }),
                HasSubstr("expected a regular file but found a FIFO"));
}

}  // namespace
