/*
 * Checks that output reaches its final name whole or not at all. An OutputFile writes to a hidden
 * temporary in the same directory; close() renames it, while finish() hands it over as a
 * TemporaryFile that waits for commit(). Inside an OutputStage a closed file keeps its temporary
 * name until the outermost stage commits. Whatever is dropped before that must leave the earlier
 * file as it was and no temporary behind, so the tests compare the full listing of a scratch
 * directory. The last test covers temporaries left by processes that no longer run.
 */
#include "mc/base/output_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "mc/base/errors.hpp"
#include "tests/support/files.hpp"
#include "tests/support/process_state.hpp"

namespace {

namespace fs = std::filesystem;
using testsupport::read_file;
using testsupport::read_tree;
using testsupport::TempDir;
using testsupport::write_file;

// Everything in a directory, hidden files included, by name.
std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    // The iterator gives the names in no fixed order. Sorting makes listings comparable and puts a
    // name with a leading dot before one that starts with a letter.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(OutputFile, AppearsUnderItsNameOnlyWhenClosed) {
    TempDir dir;
    const std::string path = dir.file("table.dat");
    write_file(path, "earlier\n");
    mc::OutputFile out(path);
    out.print("%d %s\n", 1, "one");
    out.write("two\n");
    // Without the flush the text could still sit in the stream's buffer, and an unchanged final
    // file would prove nothing.
    std::fflush(out.stream());
    // Written so far: the final name still holds the earlier file; the new
    // one is a hidden temporary beside it.
    EXPECT_EQ(read_file(path), "earlier\n");
    ASSERT_EQ(entries(dir.path()).size(), 2u);
    EXPECT_EQ(entries(dir.path())[0].front(), '.');
    out.close();
    EXPECT_EQ(read_file(path), "1 one\ntwo\n");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"table.dat"});
}

TEST(OutputFile, NewFileGetsThePermissionsOfTheUmask) {
    TempDir dir;
    // The mask belongs to the whole process, so it is put back before the checks, which may leave
    // the test early. A new file's 0666 less 022 gives 0644; a temporary made by mkstemp would
    // have 0600.
    const mode_t old_mask = umask(022);
    mc::OutputFile out(dir.file("a.dat"));
    out.close();
    umask(old_mask);
    struct stat st {};
    ASSERT_EQ(stat(dir.file("a.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(OutputFile, StoppedWritingLeavesTheEarlierFileAndNoTemporary) {
    TempDir dir;
    const std::string path = dir.file("table.dat");
    write_file(path, "earlier\n");
    try {
        mc::OutputFile out(path);
        out.print("half a table");
        // The exception leaves the block without close(), so the destructor of out has to drop the
        // temporary.
        throw std::runtime_error("stopped");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(read_file(path), "earlier\n");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"table.dat"});
}

TEST(OutputFile, FailuresNameTheFinalPath) {
    TempDir dir;
    const std::string missing = dir.file("no_such_dir/a.dat");
    try {
        mc::OutputFile out(missing);
        FAIL() << "no error";
    } catch (const mc::Error& e) {
        EXPECT_EQ(e.what(), missing + ": cannot create file: No such file or directory");
    }

    // A full disk at close: the error names the final path, nothing is left.
    const std::string path = dir.file("big.dat");
    try {
        // A limit of 4 bytes on file size plays the full disk: 100 characters cannot fit, whether
        // the stream writes them in print() or when closing. The limit is declared before out and
        // so still holds while out is destroyed.
        const testsupport::FileSizeLimit full_disk(4);
        mc::OutputFile out(path);
        out.print("%s", std::string(100, 'x').c_str());
        out.close();
        FAIL() << "no error";
    } catch (const mc::Error& e) {
        EXPECT_EQ(e.what(), path + ": cannot write file: File too large");
    }
    EXPECT_TRUE(entries(dir.path()).empty());

    // A directory under the final name: the rename fails, the temporary goes.
    fs::create_directory(dir.file("taken"));
    // Here out is still alive when the directory is listed, so the failed close() itself must have
    // removed the temporary, not the destructor.
    mc::OutputFile out(dir.file("taken"));
    out.write("x");
    EXPECT_THROW(out.close(), mc::Error);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"taken"});
}

TEST(OutputFile, FinishedFileWaitsForCommit) {
    TempDir dir;
    const std::string path = dir.file("conf.dat");
    mc::OutputFile out(path);
    out.write("complete\n");
    // finish() must have flushed everything, since the content is read back through the temporary
    // path before the commit.
    mc::TemporaryFile done = out.finish();
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(read_file(done.temporary_path()), "complete\n");
    done.commit();
    EXPECT_FALSE(done.pending());
    EXPECT_EQ(read_file(path), "complete\n");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"conf.dat"});

    {
        mc::OutputFile again(path);
        again.write("not wanted\n");
        // Going out of scope without commit() removes the temporary and leaves the file committed
        // above.
        mc::TemporaryFile dropped = again.finish();
    }
    EXPECT_EQ(read_file(path), "complete\n");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"conf.dat"});
}

TEST(OutputFile, StageRenamesAllOrNothing) {
    TempDir dir;
    {
        mc::OutputStage stage;
        for (const char* name : {"a.dat", "b.dat"}) {
            mc::OutputFile out(dir.file(name));
            out.write(name);
            out.close();
        }
        EXPECT_FALSE(fs::exists(dir.file("a.dat")));
        EXPECT_FALSE(fs::exists(dir.file("b.dat")));
        // Not committed: both files go.
    }
    EXPECT_TRUE(entries(dir.path()).empty());

    {
        // Stages nest: while an outer one is open, the commit of the inner one renames nothing,
        // and a.dat is still absent after the inner stage has gone.
        mc::OutputStage outer;
        {
            mc::OutputStage inner;
            mc::OutputFile out(dir.file("a.dat"));
            out.write("a");
            out.close();
            inner.commit();  // hands the file to the outer stage
        }
        EXPECT_FALSE(fs::exists(dir.file("a.dat")));
        outer.commit();
        // The commit ends the stage although the object lives on to the end of the block, so b.dat
        // below is closed outside a stage.
        EXPECT_EQ(mc::OutputStage::current(), nullptr);
        mc::OutputFile after(dir.file("b.dat"));
        after.write("b");
        after.close();  // renamed at once again
    }
    EXPECT_EQ(read_tree(dir.path()),
              (std::map<std::string, std::string>{{"a.dat", "a"}, {"b.dat", "b"}}));
}

TEST(OutputFileDeathTest, ExitRemovesTemporaries) {
    TempDir dir;
    const std::string path = dir.file("a.dat");
    // The statement runs in a child process. std::exit does not unwind the stack, so the
    // destructor of out does not run and the removal must happen during exit. For the same reason
    // the child leaves the directory itself for the parent to look at.
    EXPECT_EXIT(
        {
            mc::OutputFile out(path);
            out.write("half");
            std::fflush(out.stream());
            std::exit(1);
        },
        testing::ExitedWithCode(1), "");
    EXPECT_TRUE(entries(dir.path()).empty());
}

// The temporaries of a process that died are removed, in the directory and
// the ones below it; those of running processes and other hidden files stay.
TEST(OutputFile, TemporariesOfDeadProcessesAreRemoved) {
    TempDir dir;
    // A child that has ended gives a process number that was real and is now free. It must be
    // waited for, as a zombie still counts as an existing process; _exit keeps it from running the
    // exit handlers and flushing the buffers copied from the parent.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(0);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    const std::string dead = std::to_string(child), own = std::to_string(getpid());
    fs::create_directory(dir.path() / "output_pos");
    const std::vector<std::string> removed = {
        ".table.dat." + dead + ".0.tmp", "output_pos/.pos_000000.gro." + dead + ".17.tmp"};
    // The last four names carry the dead process's number but miss the form dot, name, process,
    // counter, ".tmp" by one part each: no counter, no leading dot, no name, and a counter that is
    // not a number.
    const std::vector<std::string> kept = {
        ".table.dat." + own + ".1.tmp",  // this process's own
        ".table.dat.1.2.tmp",            // init runs
        ".lock", ".table.dat." + dead + ".tmp", "table.dat." + dead + ".0.tmp",
        ".." + dead + ".0.tmp", "output_pos/.x." + dead + ".y.tmp"};
    for (const auto& names : {removed, kept})
        for (const std::string& name : names) write_file(dir.path() / name, "");
    // The count of 2 takes in one file at the top and one in output_pos, so the search goes below
    // the given directory.
    EXPECT_EQ(mc::remove_dead_temporaries(dir.file("")), 2);
    for (const std::string& name : removed) EXPECT_FALSE(fs::exists(dir.path() / name)) << name;
    for (const std::string& name : kept) EXPECT_TRUE(fs::exists(dir.path() / name)) << name;
}

}  // namespace
