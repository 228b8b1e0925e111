// The tables a run appends to: streamed to a journal they give back every
// entry in order across many buffers, a move made again replaces its entry
// also at a buffer's edge, a continued journal is cut to the entries that
// count, and the move table written from a journal is the one written from
// memory.
#include "mc/run/journal_table.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>
#include <vector>

#include "mc/base/errors.hpp"
#include "tests/support/files.hpp"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

// More entries than three buffers of a journal hold.
constexpr int kMany = 3 * 16384 + 17;

std::vector<int> numbers(int count) {
    std::vector<int> v(static_cast<std::size_t>(count));
    std::iota(v.begin(), v.end(), 0);
    return v;
}

TEST(JournalTable, StreamedEntriesComeBackInOrderWithTheUnwrittenOnesLast) {
    TempDir dir;
    const std::string path = (dir.path() / "moves.journal").string();
    mc::MoveEntries table;
    table.stream_to(path, 0);
    for (int v : numbers(kMany)) table.push(v);
    EXPECT_EQ(table.size(), kMany);
    // Whole buffers are in the file already, the rest only after a flush.
    EXPECT_EQ(fs::file_size(path), 3 * 16384 * sizeof(int));
    EXPECT_EQ(table.entries(), numbers(kMany));
    table.flush();
    EXPECT_EQ(fs::file_size(path), kMany * sizeof(int));
    EXPECT_EQ(table.entries(), numbers(kMany));
    EXPECT_EQ(table.back(), kMany - 1);
}

TEST(JournalTable, AMoveMadeAgainReplacesItsEntryAlsoWhereABufferIsFull) {
    TempDir dir;
    mc::MoveEntries table;
    // The entry that fills the buffer, and the one after it that starts the next.
    for (int count : {16384, 16385}) {
        table.stream_to((dir.path() / "moves.journal").string(), 0);
        for (int v : numbers(count)) table.push(v);
        table.drop_last();
        table.push(-1);
        std::vector<int> expected = numbers(count);
        expected.back() = -1;
        EXPECT_EQ(table.entries(), expected) << count;
    }
    // Written out, an entry is final.
    table.flush();
    EXPECT_THROW(table.drop_last(), std::logic_error);

    mc::MoveEntries counted;
    counted.count_only(5);
    counted.push(1);
    counted.drop_last();
    EXPECT_EQ(counted.size(), 5);
    EXPECT_THROW(counted.entries(), mc::Error);
}

TEST(JournalTable, AContinuedJournalIsCutToTheEntriesThatCount) {
    TempDir dir;
    const std::string path = (dir.path() / "rows.journal").string();
    {
        mc::EnergyEntries rows;
        rows.stream_to(path, 0);
        for (int r = 0; r < 5; ++r) rows.push({1.0 * r, 2.0 * r, 0, 0, 0, 0, 0, -1.0 * r});
        rows.flush();
    }
    mc::EnergyEntries continued;
    continued.stream_to(path, 3);
    EXPECT_EQ(continued.back()[0], 2.0);
    continued.push({9, 9, 9, 9, 9, 9, 9, 9});
    continued.flush();
    const std::vector<mc::EnergyRow> rows = continued.entries();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[2][7], -2.0);
    EXPECT_EQ(rows[3][0], 9.0);
    EXPECT_EQ(fs::file_size(path), 4 * sizeof(mc::EnergyRow));

    mc::EnergyEntries too_long;
    EXPECT_THAT([&] { too_long.stream_to(path, 5); },
                ::testing::ThrowsMessage<mc::Error>(
                    ::testing::HasSubstr("rows.journal: shorter than the checkpoint records")));
}

TEST(JournalTable, TheMoveTableOfAJournalIsTheOneOfTheSameEntriesInMemory) {
    TempDir dir;
    for (const char* sub : {"memory/output_acc", "journal/output_acc"}) {
        fs::create_directories(dir.path() / sub);
    }
    mc::RunSettings settings;
    settings.it_mc = kMany;
    const std::vector<int> moves = numbers(kMany);
    mc::write_acc_mc_moves_in_table(mc::MoveTable::accepted, moves, kMany, settings,
                                    (dir.path() / "memory").string());
    mc::MoveEntries table;
    table.stream_to((dir.path() / "moves.journal").string(), 0);
    for (int v : moves) table.push(v);
    mc::write_move_table(mc::MoveTable::accepted, table, settings, (dir.path() / "journal").string());
    const std::string name = "output_acc/acc_wholemc_mcsteps_1_mc_" + std::to_string(kMany) +
                             "_metr_2_simann_2_1.dat";
    const std::string from_memory = testsupport::read_file(dir.path() / "memory" / name);
    EXPECT_THAT(from_memory, ::testing::EndsWith(" " + std::to_string(kMany - 1) + " \n"));
    EXPECT_TRUE(testsupport::read_file(dir.path() / "journal" / name) == from_memory);
}

}  // namespace
