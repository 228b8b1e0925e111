// The ensemble workflow until converged, on a real study: 12-nucleosome
// arrays at two repeat lengths, four replicas each, run in chunks until
// every replica's n_eff of the sedimentation coefficient and the radius of
// gyration reaches 50 and R-hat is within 1.01; and the same study capped
// too short. Minutes on a few cores.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>

#include "tests/support/files.hpp"
#include "tests/support/workflow_runs.hpp"

namespace {

using ::testing::HasSubstr;
using testsupport::read_table;
using testsupport::TempDir;

// Both tests start from this study and differ in the max_thousands they add on the command line;
// 200 thousand iterations are the first chunk of a replica.
const char* const kStudy =
    "target_neff: 50\n"
    "thousands: 200\n"
    "replicas: 4\n"
    "systems:\n"
    "  - {name: nrl167, nrl: 167, nucleosomes: 12}\n"
    "  - {name: nrl187, nrl: 187, nucleosomes: 12}\n";

std::string cores() {
    // hardware_concurrency may return 0 when the count is unknown, which becomes 1 here; 64
    // becomes 8. The cast gives the three arguments of clamp one type.
    return std::to_string(std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 8));
}

TEST(EnsembleUntilConverged, TwoRepeatLengthsRunUntilEveryReplicaHasFiftySamples) {
    if (!testsupport::snakemake_present()) GTEST_SKIP() << "snakemake is not installed (Debian package snakemake)";
    TempDir dir;
    testsupport::write_file(dir.path() / "study.yaml", kStudy);
    // The setting stands before --cores because it continues the --config list that run_workflow
    // opens, and the next option ends that list. The cap is 100 times the first chunk, and the
    // time limit is three hours.
    const testsupport::ProgramRun run =
        testsupport::run_workflow(dir.path(), {"max_thousands=20000", "--cores", cores()}, {}, 3 * 3600);
    ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
    EXPECT_THAT(run.out + run.err, HasSubstr("convergence: 2 of 2 systems converged"));
    const auto systems = read_table(dir.path() / "results/ensemble.tsv");
    ASSERT_EQ(systems.size(), 2u);
    for (const auto& s : systems) {
        EXPECT_EQ(s.at("converged"), "true") << s.at("system") << ": " << s.at("reason");
        for (const char* name : {"sed_coeff", "rg_nucl"}) {
            // A field that reads nan parses, but then fails the comparison, so an undefined
            // statistic cannot pass.
            EXPECT_LE(std::stod(s.at(std::string(name) + "_rhat")), 1.01) << s.at("system");
            EXPECT_GE(std::stod(s.at(std::string(name) + "_neff")), 50.0) << s.at("system");
        }
    }
    const auto replicas = read_table(dir.path() / "results/replicas.tsv");
    // Two systems of four replicas each; below, each replica must reach the target by itself, not
    // just its system's row.
    ASSERT_EQ(replicas.size(), 8u);
    for (const auto& r : replicas)
        for (const char* name : {"sed_coeff", "rg_nucl"})
            EXPECT_GE(std::stod(r.at(std::string(name) + "_neff")), 50.0)
                << r.at("system") << " replica " << r.at("replica") << " " << name;
}

TEST(EnsembleUntilConverged, AStudyCappedTooShortSaysSoForEverySystem) {
    if (!testsupport::snakemake_present()) GTEST_SKIP() << "snakemake is not installed (Debian package snakemake)";
    TempDir dir;
    testsupport::write_file(dir.path() / "study.yaml", kStudy);
    const testsupport::ProgramRun run =
        testsupport::run_workflow(dir.path(), {"max_thousands=400", "--cores", cores()}, {}, 3600);
    // Running into the cap is a result and not an error, so snakemake still ends with status 0.
    ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
    EXPECT_THAT(run.out + run.err, HasSubstr("convergence: 0 of 2 systems converged"));
    for (const auto& s : read_table(dir.path() / "results/ensemble.tsv")) {
        EXPECT_EQ(s.at("converged"), "false");
        EXPECT_THAT(s.at("reason"), ::testing::EndsWith("stopped at max_thousands (400 thousand iterations per replica)"));
    }
    // Replicas went on past their first 200 thousand iterations right up to the cap.
    for (const auto& r : read_table(dir.path() / "results/replicas.tsv")) EXPECT_EQ(r.at("thousands"), "400");
}

}  // namespace
