// The replicas of a system read back from fibreanalyze's tables and taken
// together: the kept part of every series, the ensemble mean and error, and
// orderly stops on tables that are missing or do not belong together.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "mc/analysis/ensemble_summary.hpp"
#include "mc/base/errors.hpp"
#include "tests/support/files.hpp"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testsupport::TempDir;

// An analysed run of two observables, a and b, over snapshots 0 .. 7 with
// the cut at snapshot `cut`; b has no value at snapshot 5.
std::string write_run(const fs::path& root, int cut, double a_mean, double a_offset) {
    fs::create_directories(root / "analysis");
    testsupport::write_file(root / "analysis/summary.tsv",
                            "observable\tmean\tsd\tse\ttau\tn_eff\tn\tcut_snapshot\tcut_move\n"
                            "a\t" + std::to_string(a_mean) + "\t1\t0.5\t1\t4\t4\t" + std::to_string(cut) + "\t0\n"
                            "b\t2\t1\t0.25\t1\t4\t4\t" + std::to_string(cut) + "\t0\n");
    std::string rows = "snapshot\tmove\taccepted\ta\tb\n";
    for (int s = 0; s < 8; ++s)
        rows += std::to_string(s) + "\t0\t0\t" + std::to_string(a_offset + s) + "\t" +
                (s == 5 ? "nan" : std::to_string(10 * s)) + "\n";
    testsupport::write_file(root / "analysis/observables.tsv", rows);
    return root.string();
}

TEST(EnsembleSummary, KeepsEverySeriesFromTheCutAndTakesTheReplicasTogether) {
    TempDir dir;
    const mc::AnalysedRun first = mc::read_analysed_run(write_run(dir.path() / "r1", 2, 1.0, 0.0));
    EXPECT_EQ(first.names, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(first.kept[0], (std::vector<double>{2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(first.kept[1], (std::vector<double>{20, 30, 40, 60, 70}));
    const mc::AnalysedRun second = mc::read_analysed_run(write_run(dir.path() / "r2", 4, 3.0, 100.0));
    EXPECT_EQ(second.kept[0], (std::vector<double>{104, 105, 106, 107}));

    const std::vector<mc::EnsembleObservable> rows = mc::summarize_ensemble({first, second});
    ASSERT_EQ(rows.size(), 2u);
    // Means 1 and 3: mean 2, se = sd / sqrt(2) = 1; chains cut to the fewest draws.
    EXPECT_EQ(rows[0].name, "a");
    EXPECT_EQ(rows[0].replicas, 2);
    EXPECT_DOUBLE_EQ(rows[0].mean, 2.0);
    EXPECT_DOUBLE_EQ(rows[0].se, 1.0);
    EXPECT_EQ(rows[0].draws, 4);
    // Chains that do not overlap: R-hat far above 1.
    EXPECT_GT(rows[0].rhat, 1.5);
    EXPECT_EQ(rows[1].draws, 3);  // b of the second replica: 40, 60, 70
    // One replica keeps its own error.
    EXPECT_DOUBLE_EQ(mc::summarize_ensemble({first})[1].se, 0.25);
    EXPECT_THAT(mc::ensemble_text(rows),
                ::testing::StartsWith("observable\treplicas\tmean\tse\trhat\tn_eff\tdraws\na\t2\t2\t1\t"));
}

TEST(EnsembleSummary, StopsOnTablesThatAreMissingOrDoNotBelongTogether) {
    TempDir dir;
    const std::string run = write_run(dir.path() / "r", 2, 1.0, 0.0);
    const auto message = [](const std::string& root) {
        try {
            mc::read_analysed_run(root);
        } catch (const mc::Error& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    EXPECT_THAT(message((dir.path() / "none").string()),
                HasSubstr("none/analysis/summary.tsv: missing: run fibreanalyze " +
                          (dir.path() / "none").string() + " first"));
    // A cut snapshot that the observables do not have; a number that is not one.
    write_run(dir.path() / "late", 9, 1.0, 0.0);
    EXPECT_THAT(message((dir.path() / "late").string()), HasSubstr("expected the cut snapshot 9"));
    testsupport::write_file(dir.path() / "r/analysis/observables.tsv",
                            "snapshot\tmove\taccepted\ta\tb\n2\t0\t0\tx\t1\n");
    EXPECT_THAT(message(run), HasSubstr("observables.tsv:2: expected a number or nan but found 'x'"));
    // A FIFO in place of a table is refused without being opened.
    fs::remove(dir.path() / "r/analysis/observables.tsv");
    ASSERT_EQ(mkfifo((dir.path() / "r/analysis/observables.tsv").c_str(), 0600), 0);
    EXPECT_THAT(message(run), HasSubstr("expected a regular file but found a FIFO"));

    // Replicas with other observables are not taken together.
    mc::AnalysedRun a = mc::read_analysed_run(write_run(dir.path() / "a", 2, 1.0, 0.0));
    mc::AnalysedRun b = a;
    b.root = "other";
    b.names[1] = "c";
    try {
        mc::summarize_ensemble({a, b});
        ADD_FAILURE() << "no error";
    } catch (const mc::Error& e) {
        EXPECT_THAT(e.what(), HasSubstr("other/analysis/summary.tsv: its observables differ"));
    }
}

}  // namespace
