// The ensemble workflow (workflow/Snakefile) run as a user runs it, on a
// tiny study: locally with snakemake --cores, and through a one-node Slurm
// cluster of this host (tools/slurm_local.sh) with the Slurm profile.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mc/analysis/run_analysis.hpp"
#include "tests/support/files.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/workflow_runs.hpp"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testsupport::ProgramOptions;
using testsupport::ProgramRun;
using testsupport::read_file;
using testsupport::read_lines;
using testsupport::run_program;
using testsupport::TempDir;

// Example inputs, the workflow's scripts and the Slurm profile are found through this path,
// because the programs run in temporary directories where a path relative to the source tree would
// not resolve.
const fs::path kSource = MC_SOURCE_DIR;
using testsupport::snakemake_present;
using testsupport::split_tabs;

// Two 12-nucleosome systems, each with a thermal start: the bundled example
// from its files, and an array of 47 linker base pairs between cores on a
// random linker (its equilibrium start overlaps).
std::string tiny_study() {
    // The first system names its input files by their place in the source tree. The second gives
    // nrl and nucleosomes instead, so the workflow has to generate its positions and linker, and
    // one study covers both ways of describing a system.
    return "systems:\n"
           "  - {name: example, positions: " + (kSource / "examples/fibre12/positions.dat").string() +
           ", linker: " + (kSource / "examples/fibre12/linker.dat").string() + "}\n"
           "  - {name: nrl194, nrl: 194, nucleosomes: 12}\n";
}

// Keeps run_workflow's default time limit. Callers put key=value settings first in args and
// options such as --cores after them, since the first option ends the --config list.
ProgramRun snakemake(const TempDir& dir, std::vector<std::string> args,
                     std::map<std::string, std::string> env = {}) {
    return testsupport::run_workflow(dir.path(), std::move(args), std::move(env));
}

// The checks of a finished study of the two systems with two replicas, each
// run for `thousands` thousand iterations.
void expect_results_of_tiny_study(const fs::path& dir, const std::string& output,
                                  const std::string& thousands = "1") {
    const std::vector<std::string> table = read_lines(dir / "results/ensemble.tsv");
    // A failed ASSERT returns from this function and not from the test that called it; it guards
    // the indexing that follows. A failed EXPECT lets the remaining checks run, so one run can
    // report several differences.
    ASSERT_EQ(table.size(), 3u) << "a header and a row per system";
    const std::vector<std::string> header = split_tabs(table[0]);
    ASSERT_GT(header.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(header.begin(), header.begin() + 6),
              (std::vector<std::string>{"system", "nrl", "nucleosomes", "replicas", "converged", "reason"}));
    // Every observable's mean, error, R-hat and n_eff.
    int observables = 0;
    // After the six fixed columns the observables come in groups of four. Taking 5 characters, the
    // length of "_mean", off the first heading gives the name the others must share:
    // sed_coeff_mean gives sed_coeff, then sed_coeff_se, sed_coeff_rhat and sed_coeff_neff.
    for (std::size_t i = 6; i < header.size(); i += 4) {
        // Stops at an incomplete last group before header[i + 3] is read.
        ASSERT_LT(i + 3, header.size());
        const std::string name = header[i].substr(0, header[i].size() - 5);
        EXPECT_EQ(header[i], name + "_mean");
        EXPECT_EQ(header[i + 1], name + "_se");
        EXPECT_EQ(header[i + 2], name + "_rhat");
        EXPECT_EQ(header[i + 3], name + "_neff");
        ++observables;
    }
    // The expected count comes from the analysis code's own list, of which three entries are not
    // observables of this table, so a column added there is expected here without a change to the
    // test.
    EXPECT_EQ(observables, static_cast<int>(mc::observable_columns().size()) - 3);
    // Rows stand in the order of the systems in the study file, which is why they can be picked by
    // index.
    const std::vector<std::string> example = split_tabs(table[1]);
    const std::vector<std::string> generated = split_tabs(table[2]);
    ASSERT_EQ(example.size(), header.size());
    ASSERT_EQ(generated.size(), header.size());
    // The study gives no nrl or nucleosomes for this system, so 174 and 12 have to come from its
    // input files.
    EXPECT_EQ(std::vector<std::string>(example.begin(), example.begin() + 5),
              (std::vector<std::string>{"example", "174", "12", "2", "false"}));
    EXPECT_EQ(std::vector<std::string>(generated.begin(), generated.begin() + 5),
              (std::vector<std::string>{"nrl194", "194", "12", "2", "false"}));
    // A thousand iterations are a snapshot or two: far from converged, and said so.
    EXPECT_THAT(example[5], HasSubstr("no R-hat or n_eff of sed_coeff (too few snapshots)"));
    // An undefined statistic has to be put in words; a bare nan in the reason would mean that it
    // was formatted as a number.
    EXPECT_THAT(example[5], ::testing::Not(HasSubstr("nan")));
    EXPECT_THAT(output, HasSubstr("convergence: 0 of 2 systems converged"));
    // Ties the console to the table: the reason printed for a system must be the table's text,
    // character for character, on a line of its own.
    EXPECT_THAT(output, HasSubstr("  example: not converged: " + example[5] + "\n"));
    // A repeat of 194 less the 147 base pairs of a core leaves 47 between positions: 20, then 67,
    // up to 20 + 11 * 47 = 537.
    EXPECT_EQ(read_file(dir / "ensemble/nrl194/start/positions.dat"),
              "20 67 114 161 208 255 302 349 396 443 490 537\n");
    // The 11 gaps of 47 make 517 bases and the two ends add 41, which gives 558. On an empty file
    // at(0) throws, which fails the test.
    EXPECT_EQ(read_lines(dir / "ensemble/nrl194/start/linker.dat").at(0).size(), 558u);

    // Four replicas, each with a seed and a thermal start of its own.
    const std::vector<std::string> replicas = read_lines(dir / "results/replicas.tsv");
    // A header and 2 systems * 2 replicas.
    ASSERT_EQ(replicas.size(), 5u);
    const std::vector<std::string> columns = split_tabs(replicas[0]);
    EXPECT_EQ(std::vector<std::string>(columns.begin(), columns.begin() + 10),
              (std::vector<std::string>{"system", "nrl", "nucleosomes", "replica", "seed", "start_seed",
                                        "thousands", "snapshots", "cut_snapshot", "cut_move"}));
    // Statistics follow from column 10; the first pair shows the suffixes of this table, _tau and
    // _neff.
    EXPECT_EQ(columns[10], "acceptance_tau");
    EXPECT_EQ(columns[11], "acceptance_neff");
    // Sets drop duplicates, so a size of 4 after the loop proves that all four replicas differ
    // from one another, across the two systems as well as within one.
    std::set<std::string> seeds, start_seeds, starts;
    for (std::size_t i = 1; i < replicas.size(); ++i) {
        const std::vector<std::string> row = split_tabs(replicas[i]);
        ASSERT_EQ(row.size(), columns.size());
        seeds.insert(row.at(4));
        start_seeds.insert(row.at(5));
        // The iterations of a replica in total, over its chunks: the Slurm test passes "2" for two
        // chunks of one thousand.
        EXPECT_EQ(row.at(6), thousands);
        // Columns 0 and 3 hold the system's name and the replica's number, which together give its
        // directory, such as ensemble/example/replica_1.
        const fs::path run = dir / "ensemble" / row[0] / ("replica_" + row[3]);
        // The whole text of the conformation goes into the set, so two different seeds that led to
        // the same start would be noticed too.
        starts.insert(read_file(run / "conf_fiber.dat"));
        // Compact outputs unless the study asks for all: no numbered snapshots.
        EXPECT_EQ(nlohmann::json::parse(read_file(run / "output/run.json"))["outputs"], "compact");
        EXPECT_FALSE(fs::exists(run / "output/output_nucl/nucl_000000_000000.xyz"));
    }
    EXPECT_EQ(seeds.size(), 4u);
    EXPECT_EQ(start_seeds.size(), 4u);
    EXPECT_EQ(starts.size(), 4u) << "replicas that share a starting conformation";

    const std::string png = read_file(dir / "results/ensemble.png");
    // The eight bytes of the PNG signature. The escape \x89 ends before P, which is not a
    // hexadecimal digit. A shorter file makes substr return fewer bytes, and the comparison fails.
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
}


TEST(EnsembleWorkflow, RunsLocallyAndRepeatsTheWholeStudyFromItsSeed) {
    if (!snakemake_present()) GTEST_SKIP() << "snakemake is not installed (Debian package snakemake)";
    TempDir first, second;
    // Two fresh directories: the second study finds no files of the first to reuse, so it has to
    // compute everything again.
    for (const TempDir* dir : {&first, &second}) {
        testsupport::write_file(dir->path() / "study.yaml", tiny_study());
        // With four cores the jobs may overlap and finish in a different order in the two studies;
        // the results must not depend on that.
        const ProgramRun run = snakemake(*dir, {"thousands=1", "replicas=2", "--cores", "4"});
        ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
        // The full set of checks runs on the first study; the second is then held to it by
        // comparing the tables.
        if (dir == &first) expect_results_of_tiny_study(first.path(), run.out + run.err);
    }
    // Compared as text, so a seed that changed between the studies would show as soon as it moved
    // one printed digit.
    EXPECT_EQ(read_file(first.path() / "results/ensemble.tsv"),
              read_file(second.path() / "results/ensemble.tsv"));
}

TEST(EnsembleWorkflow, ChunksThatContinueOneAnotherMakeTheFilesOfOneRun) {
    if (!snakemake_present()) GTEST_SKIP() << "snakemake is not installed (Debian package snakemake)";
    // 2 thousand iterations as one job, and as two jobs of 1 thousand, with
    // all outputs (the numbered snapshots and the move tables too).
    TempDir whole, chunked;
    // File name to file text, with trees[0] for the single run and trees[1] for the chunked one;
    // index follows the order of the loop below.
    std::map<std::string, std::string> trees[2];
    int index = 0;
    // Both pairs deduce to the same type, a TempDir pointer and a const char pointer, as the
    // braced list needs a single element type.
    for (const auto& [dir, chunks] : {std::pair{&whole, "chunks=1"}, std::pair{&chunked, "chunks=2"}}) {
        testsupport::write_file(dir->path() / "study.yaml",
                                "start: equilibrium\nsystems:\n  - {name: example, positions: " +
                                    (kSource / "examples/fibre12/positions.dat").string() +
                                    ", linker: " +
                                    (kSource / "examples/fibre12/linker.dat").string() + "}\n");
        const ProgramRun run =
            snakemake(*dir, {"thousands=2", chunks, "replicas=1", "outputs=all", "--cores", "1"});
        ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
        for (const auto& [name, text] :
             testsupport::read_tree(dir->path() / "ensemble/example/replica_1/output")) {
            // The run record and the checkpoints do not take part in the comparison; the other
            // files under output do. rfind from position 0 can match nowhere but at the start,
            // which makes this a test for a prefix.
            if (name == "run.json" || name.rfind("checkpoint", 0) == 0) continue;
            trees[index][name] = text;
        }
        ++index;
    }
    // Shows that a second job really ran. Without this the trees could agree simply because the
    // chunks setting had no effect.
    EXPECT_TRUE(fs::exists(chunked.path() / "ensemble/example/replica_1/chunk_2.done"));
    // 2 thousand iterations in 2 chunks leave 1 thousand for each, so the second job continues the
    // existing output directory by 1.
    EXPECT_THAT(read_file(chunked.path() / "logs/simulate/example/replica_1_chunk_2.log"),
                HasSubstr("fibresim --continue output 1\n"));
    // Two empty trees would be equal as well, so the comparison below means something only with
    // files in them.
    EXPECT_GT(trees[0].size(), 20u);
    // EXPECT_TRUE on the comparison keeps the text of the files out of the failure message, which
    // EXPECT_EQ would print.
    EXPECT_TRUE(trees[0] == trees[1]) << "the chunked run's files differ from those of one run";
    EXPECT_EQ(read_file(whole.path() / "results/ensemble.tsv"),
              read_file(chunked.path() / "results/ensemble.tsv"));
}

TEST(EnsembleWorkflow, AStudyMayAskForOneThermalStartSharedByTheReplicas) {
    if (!snakemake_present()) GTEST_SKIP() << "snakemake is not installed (Debian package snakemake)";
    TempDir dir;
    testsupport::write_file(dir.path() / "study.yaml",
                            "shared_start: true\n"
                            "systems:\n  - {name: pair, nrl: 174, nucleosomes: 2, unit: ACGTTGCA}\n");
    const ProgramRun run = snakemake(dir, {"thousands=1", "replicas=2", "--cores", "2"});
    ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
    const fs::path system = dir.path() / "ensemble/pair";
    // With shared_start the conformation belongs to the system and lies in its start directory;
    // the replicas' files must be the same text. Without the setting, the tiny study expects the
    // opposite, a different start for each replica.
    const std::string start = read_file(system / "start/conf_fiber.dat");
    EXPECT_EQ(read_file(system / "replica_1/conf_fiber.dat"), start);
    EXPECT_EQ(read_file(system / "replica_2/conf_fiber.dat"), start);
    const std::vector<std::string> replicas = read_lines(dir.path() / "results/replicas.tsv");
    ASSERT_EQ(replicas.size(), 3u);
    // Column 5 is start_seed. The two rows must agree here because a single thermal start was
    // drawn for both replicas.
    EXPECT_EQ(split_tabs(replicas[1]).at(5), split_tabs(replicas[2]).at(5)) << "one start seed";
}

TEST(EnsembleWorkflow, ReplicasRunOnUntilTheirCapAndSayWhyTheyDidNotConverge) {
    if (!snakemake_present()) GTEST_SKIP() << "snakemake is not installed (Debian package snakemake)";
    // A target far out of reach: 2 thousand iterations, then a chunk that
    // the shortfall would make 6 but the cap cuts to 3.
    TempDir dir;
    testsupport::write_file(dir.path() / "study.yaml",
                            "target_neff: 1000\nmax_thousands: 5\nthousands: 2\n"
                            "systems:\n  - {name: pair, nrl: 174, nucleosomes: 2, unit: ACGTTGCA}\n");
    // thousands is not given on the command line, so the values of the study file hold: a first
    // chunk of 2 and a cap of 5.
    const ProgramRun run = snakemake(dir, {"replicas=2", "--cores", "2"});
    ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
    for (const char* replica : {"replica_1", "replica_2"}) {
        // The log holds the command of the second chunk, whose last argument is its length in
        // thousands: 5 - 2 = 3.
        EXPECT_THAT(read_file(dir.path() / "logs/simulate/pair" / (std::string(replica) + "_chunk_2.log")),
                    HasSubstr("fibresim --continue output 3\n"));
        // 2 + 3 = 5 reaches the cap, so a third chunk must not start although the target is still
        // missed.
        EXPECT_FALSE(fs::exists(dir.path() / "ensemble/pair" / replica / "chunk_3.done"));
    }
    // The assessment after a round decides what follows: the first asks for 3 thousand more, the
    // second for nothing. The comma in the search text keeps 3 from matching a longer number such
    // as 30.
    EXPECT_THAT(read_file(dir.path() / "ensemble/pair/rounds/round_1.json"),
                HasSubstr("\"thousands\": 3,"));
    EXPECT_THAT(read_file(dir.path() / "ensemble/pair/rounds/round_2.json"),
                HasSubstr("\"more\": false,"));
    const std::vector<std::string> replicas = read_lines(dir.path() / "results/replicas.tsv");
    ASSERT_EQ(replicas.size(), 3u);
    // The total over both chunks, not the length of the last one.
    EXPECT_EQ(split_tabs(replicas[1]).at(6), "5");
    const std::vector<std::string> table = read_lines(dir.path() / "results/ensemble.tsv");
    ASSERT_EQ(table.size(), 2u);
    const std::vector<std::string> row = split_tabs(table[1]);
    EXPECT_EQ(row.at(4), "false");
    // One reason field carries three findings: the statistics that could not be computed for the
    // system, the replicas that fell short, by number, and the cap, which has to come at the very
    // end.
    EXPECT_THAT(row.at(5), HasSubstr("no R-hat or n_eff of sed_coeff (too few snapshots)"));
    EXPECT_THAT(row.at(5), HasSubstr("n_eff of sed_coeff of replicas 1, 2 below 1000"));
    EXPECT_THAT(row.at(5), ::testing::EndsWith("; stopped at max_thousands (5 thousand iterations per replica)"));
    // The console must repeat the table's reason unchanged.
    EXPECT_THAT(run.out + run.err, HasSubstr("  pair: not converged: " + row.at(5) + "\n"));
}

TEST(EnsembleWorkflow, AStartThatOverlapsStopsThatSystemWithFibreprepsReport) {
    if (!snakemake_present()) GTEST_SKIP() << "snakemake is not installed (Debian package snakemake)";
    TempDir dir;
    // 47 linker base pairs between cores: the equilibrium start overlaps.
    testsupport::write_file(dir.path() / "study.yaml",
                            "start: equilibrium\n"
                            "systems:\n"
                            "  - {name: clear, nrl: 174, nucleosomes: 2, unit: ACGTTGCA}\n"
                            "  - {name: overlapping, nrl: 194, nucleosomes: 12, unit: ACGTTGCA}\n");
    // --keep-going lets jobs that do not depend on the failed one go on. Without it snakemake
    // starts no new jobs after a failure, and the system named clear might never get to its
    // analysis.
    const ProgramRun run =
        snakemake(dir, {"thousands=1", "replicas=1", "--cores", "2", "--keep-going"});
    EXPECT_NE(run.exit_status, 0);
    // Both the cause and the path of the log that holds it must reach the user through snakemake's
    // error output.
    EXPECT_THAT(run.err, HasSubstr("overlap: nucleosome"));
    EXPECT_THAT(run.err, HasSubstr("logs/prepare/overlapping.log"));
    // The table is built from the whole study, so one failed system means no table at all rather
    // than one with a row missing.
    EXPECT_FALSE(fs::exists(dir.path() / "results/ensemble.tsv"));
    // The other system went on to its analysis.
    EXPECT_TRUE(fs::exists(dir.path() / "ensemble/clear/replica_1/output/analysis/summary.tsv"));
}

// A study run again with other settings in the same directory runs its
// replicas again: its results are never those of the settings before.
TEST(EnsembleWorkflow, AStudyRunAgainWithOtherIterationsOrOutputsRunsItsReplicasAgain) {
    if (!snakemake_present()) GTEST_SKIP() << "snakemake is not installed (Debian package snakemake)";
    TempDir dir;
    testsupport::write_file(dir.path() / "study.yaml",
                            "systems:\n  - {name: pair, nrl: 174, nucleosomes: 2, unit: ACGTTGCA}\n");
    // The same path in all cases: a later run must replace the record, and a stale one left in
    // place fails the comparisons in the loop.
    const fs::path record = dir.path() / "ensemble/pair/replica_1/output/run.json";
    struct Case {
        std::vector<std::string> config;
        int iterations;
        std::string outputs;
    };
    // The order matters, because each case differs from the one before in a single setting: first
    // the iterations go from 1000 to 2000, then the outputs from compact to all. Each step must by
    // itself be enough to run the replica again.
    const std::vector<Case> cases = {{{"thousands=1"}, 1000, "compact"},
                                     {{"thousands=2"}, 2000, "compact"},
                                     {{"thousands=2", "outputs=all"}, 2000, "all"}};
    // The directory is kept between the cases on purpose; a fresh one would run the replica anyway
    // and prove nothing.
    for (const Case& c : cases) {
        std::vector<std::string> args = c.config;
        args.insert(args.end(), {"replicas=1", "--cores", "1"});
        const ProgramRun run = snakemake(dir, args);
        ASSERT_EQ(run.exit_status, 0) << c.config.back() << run.out << run.err;
        const nlohmann::json recorded = nlohmann::json::parse(read_file(record));
        // The record counts single iterations and the table thousands: thousands=2 is recorded as
        // 2000 and listed as 2.
        EXPECT_EQ(recorded["iterations_done"], c.iterations) << c.config.back();
        EXPECT_EQ(recorded["outputs"], c.outputs) << c.config.back();
        const std::vector<std::string> replicas = read_lines(dir.path() / "results/replicas.tsv");
        ASSERT_EQ(replicas.size(), 2u);
        EXPECT_EQ(split_tabs(replicas[1]).at(6), std::to_string(c.iterations / 1000));
    }
    // The same settings again: nothing to do.
    const ProgramRun again =
        snakemake(dir, {"thousands=2", "outputs=all", "replicas=1", "--cores", "1"});
    ASSERT_EQ(again.exit_status, 0) << again.out << again.err;
    // The counterpart of the loop: these are the settings of its last case, and a repeat must not
    // cost a new simulation.
    EXPECT_THAT(again.out + again.err, HasSubstr("Nothing to be done"));
}

// snakemake reads --config shared_start=true as text: it means what it
// means in a study file (the shared start is made by the system's job).
TEST(EnsembleWorkflow, TrueAndFalseOnTheCommandLineMeanWhatTheyMeanInAStudy) {
    if (!snakemake_present()) GTEST_SKIP() << "snakemake is not installed (Debian package snakemake)";
    TempDir dir;
    testsupport::write_file(dir.path() / "study.yaml",
                            "systems:\n  - {name: pair, nrl: 174, nucleosomes: 2, unit: ACGTTGCA}\n");
    // In Python a non-empty text counts as true, so "false" would switch the shared start on
    // unless it is converted first. The capitalised form is the way Python itself writes the
    // value.
    for (const auto& [value, shared] :
         {std::pair<std::string, bool>{"true", true}, {"false", false}, {"True", true}}) {
        // A dry run lists the planned jobs with their files and runs none of them, which is enough
        // to see whether the shared start is among the outputs.
        const ProgramRun run = snakemake(dir, {"shared_start=" + value, "--dry-run"});
        ASSERT_EQ(run.exit_status, 0) << value << run.out << run.err;
        // Compares two truth values, so the file has to be listed for true and True and has to be
        // missing from the list for false.
        EXPECT_EQ((run.out + run.err).find("ensemble/pair/start/conf_fiber.dat") != std::string::npos,
                  shared)
            << value << run.out;
    }
}

TEST(EnsembleWorkflow, BadConfigurationsStopBeforeAnyJobNamingTheKey) {
    if (!snakemake_present()) GTEST_SKIP() << "snakemake is not installed (Debian package snakemake)";
    struct Case {
        std::string study;
        std::vector<std::string> config;
        std::string message;
    };
    // One list entry without the systems key, so that it can be added twice to make the duplicate
    // name.
    const std::string good = "  - {name: a, nrl: 174, nucleosomes: 2}\n";
    // Messages name a system by its name where that is usable and by its index otherwise, as in
    // systems[0].name for 'a b'. The least repeat length of 148 is one more than the 147 base
    // pairs of a core. Two thousand iterations cannot be divided into three chunks of whole
    // thousands.
    const std::vector<Case> cases = {
        {"systems:\n  - {name: a, nrl: 174, nucleosomes: 2, colour: red}\n", {},
         "systems[a]: unknown key 'colour'"},
        {"systems:\n  - {name: a, nrl: 140, nucleosomes: 2}\n", {},
         "systems[a].nrl: expected a whole number of at least 148"},
        {"systems:\n  - {name: a, nrl: 174, nucleosomes: 2, unit: ACGU}\n", {},
         "systems[a].unit: expected a sequence of A, C, G, T"},
        {"systems:\n" + good + good, {}, "systems: the name 'a' is given twice"},
        {"systems:\n  - {name: 'a b', nrl: 174, nucleosomes: 2}\n", {}, "systems[0].name"},
        {"systems:\n  - {name: a, positions: none.dat, linker: none.dat}\n", {},
         "systems[a].positions: none.dat: cannot be read (No such file or directory)"},
        {"systems:\n" + good, {"thousands=2", "chunks=3"}, "chunks: 3 chunks"},
        {"systems:\n" + good, {"replicas=0"}, "replicas: expected a whole number of at least 1"},
        {"systems:\n" + good, {"replica=2"}, "replica: unknown setting"},
        // A FIFO is refused, not read: the Snakefile's parse does not block.
        {"systems:\n  - {name: a, positions: fifo, linker: fifo}\n", {},
         "systems[a].positions: fifo: expected a regular file"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        testsupport::write_file(dir.path() / "study.yaml", c.study);
        // Made for every case although just the last one names it. Opening it to read would wait
        // for a writer that never comes, and the run would last until its time limit.
        ASSERT_EQ(mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
        std::vector<std::string> args = c.config;
        // Settings are checked while the Snakefile is parsed, so a dry run is enough to bring the
        // message out.
        args.push_back("--dry-run");
        const ProgramRun run = snakemake(dir, args);
        EXPECT_NE(run.exit_status, 0) << c.message;
        // Searched for within the output, because snakemake prints text of its own around the
        // message.
        EXPECT_THAT(run.out + run.err, HasSubstr("configuration: " + c.message)) << run.out << run.err;
    }
}

TEST(EnsembleWorkflow, AStudyVariesTheConditionsStudyWideAndPerSystem) {
    if (!snakemake_present()) GTEST_SKIP() << "snakemake is not installed (Debian package snakemake)";
    TempDir dir;
    testsupport::write_file(dir.path() / "study.yaml",
                            "temperature: 310\nsalt: 50\n"
                            "systems:\n"
                            "  - {name: low, nrl: 174, nucleosomes: 2, unit: ACGTTGCA, salt: 10}\n"
                            "  - {name: high, nrl: 174, nucleosomes: 2, unit: ACGTTGCA, "
                            "elastic_divisor: 1}\n");
    // low overrides the salt of the study and high the elastic divisor; whatever a system does not
    // name it takes from the study or from the default.
    const ProgramRun run = snakemake(dir, {"thousands=1", "replicas=1", "--cores", "2"});
    ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
    // Each replica ran at its system's conditions, as its record says.
    const auto model = [&](const std::string& system) {
        // The lambda returns the model object by value, so it outlives the parsed document it was
        // taken from.
        return nlohmann::json::parse(
            read_file(dir.path() / "ensemble" / system / "replica_1/output/run.json"))["model"];
    };
    // The record holds salt as a thousandth of the study's figure: 10 becomes 0.01 for low, and
    // the study-wide 50 becomes 0.05 for high.
    EXPECT_EQ(model("low")["salt"], 0.01);
    EXPECT_EQ(model("low")["temperature"], 310.0);
    // Neither the study nor this system sets a divisor, so the default of 7 is what the run
    // records.
    EXPECT_EQ(model("low")["elastic_divisor"], 7.0);
    EXPECT_EQ(model("high")["salt"], 0.05);
    EXPECT_EQ(model("high")["elastic_divisor"], 1.0);
    // A column per condition, from the records.
    const std::vector<std::string> table = read_lines(dir.path() / "results/ensemble.tsv");
    ASSERT_EQ(table.size(), 3u);
    const std::vector<std::string> header = split_tabs(table[0]);
    const std::vector<std::string> low = split_tabs(table[1]), high = split_tabs(table[2]);
    ASSERT_GE(header.size(), 6u);
    // A condition set by a single system is enough to give the whole table a column for it, as
    // elastic_divisor shows.
    EXPECT_EQ(std::vector<std::string>(header.begin(), header.begin() + 6),
              (std::vector<std::string>{"system", "nrl", "nucleosomes", "salt", "temperature",
                                        "elastic_divisor"}));
    // Salt is back in the units of the study here, 10 rather than the recorded 0.01, and the
    // divisor of 7 appears although the study never mentions it for this system.
    EXPECT_EQ(std::vector<std::string>(low.begin(), low.begin() + 6),
              (std::vector<std::string>{"low", "174", "2", "10", "310", "7"}));
    EXPECT_EQ(std::vector<std::string>(high.begin(), high.begin() + 6),
              (std::vector<std::string>{"high", "174", "2", "50", "310", "1"}));
    EXPECT_TRUE(fs::exists(dir.path() / "results/ensemble.png"));
}

// A series of forces is a study: each system's replicas run under its force,
// the table takes the recorded force as a column, and the figure puts the
// extension (a key observable of such a study) against the force.
TEST(EnsembleWorkflow, ASeriesOfForcesIsAStudyOfTheExtension) {
    if (!snakemake_present()) GTEST_SKIP() << "snakemake is not installed (Debian package snakemake)";
    TempDir dir;
    testsupport::write_file(dir.path() / "study.yaml",
                            "systems:\n"
                            "  - {name: soft, nrl: 174, nucleosomes: 2, unit: ACGTTGCA, force: 0.5}\n"
                            "  - {name: hard, nrl: 174, nucleosomes: 2, unit: ACGTTGCA, force: 4}\n");
    const ProgramRun run = snakemake(dir, {"thousands=1", "replicas=1", "--cores", "2"});
    ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
    for (const auto& [system, force] :
         std::vector<std::pair<std::string, double>>{{"soft", 0.5}, {"hard", 4.0}}) {
        const auto record = nlohmann::json::parse(
            read_file(dir.path() / "ensemble" / system / "replica_1/output/run.json"));
        // 0.5 and 4 have exact binary forms, so comparing doubles for equality is sound. Unlike
        // salt, the force is recorded without scaling.
        EXPECT_EQ(record["model"]["force"], force) << system;
    }
    const auto manifest = nlohmann::json::parse(read_file(dir.path() / "ensemble/manifest.json"));
    // The study names neither an x_axis nor a list of observables; both choices follow from the
    // force being set.
    EXPECT_EQ(manifest["x_axis"], "force");
    EXPECT_EQ(manifest["observables"][0], "extension");
    const std::vector<std::string> table = read_lines(dir.path() / "results/ensemble.tsv");
    ASSERT_EQ(table.size(), 3u);
    const std::vector<std::string> header = split_tabs(table[0]);
    ASSERT_GE(header.size(), 4u);
    // Index 3 comes right after system, nrl and nucleosomes: conditions that no system sets, such
    // as salt, put no column in between.
    EXPECT_EQ(header[3], "force");
    // Fields are compared as text, so a whole number has to be written without decimals: 4 and not
    // 4.0.
    EXPECT_EQ(split_tabs(table[1])[3], "0.5");
    EXPECT_EQ(split_tabs(table[2])[3], "4");
    EXPECT_NE(std::find(header.begin(), header.end(), "extension_mean"), header.end());
    EXPECT_TRUE(fs::exists(dir.path() / "results/ensemble.png"));
}

// The generator, study-wide and per system, reaches the thermal starts,
// the runs and their continuations (also against MC_GENERATOR in the
// environment) and is a column of the results, as the records have it; an
// equilibrium start draws nothing and fibreprep is not asked for one.
TEST(EnsembleWorkflow, AStudyChoosesTheGeneratorStudyWideAndPerSystem) {
    if (!snakemake_present()) GTEST_SKIP() << "snakemake is not installed (Debian package snakemake)";
    TempDir dir;
    testsupport::write_file(dir.path() / "study.yaml",
                            "generator: xoshiro256**\n"
                            "systems:\n"
                            "  - {name: chosen, nrl: 174, nucleosomes: 2, unit: ACGTTGCA}\n"
                            "  - {name: plain, nrl: 174, nucleosomes: 2, unit: ACGTTGCA, "
                            "generator: rand}\n");
    // The environment names the generator that the study sets for all, so it agrees with the
    // system chosen but contradicts plain, which is the one that shows the study winning. Two
    // chunks are needed to see a continuation as well as a first run.
    const ProgramRun run = snakemake(dir, {"thousands=2", "chunks=2", "replicas=1", "--cores", "2"},
                                     {{"MC_GENERATOR", "xoshiro256**"}});
    ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
    for (const auto& [system, generator] : {std::pair<std::string, std::string>{"chosen", "xoshiro256**"},
                                            {"plain", "rand"}}) {
        const nlohmann::json record = nlohmann::json::parse(
            read_file(dir.path() / "ensemble" / system / "replica_1/output/run.json"));
        EXPECT_EQ(record["generator"], generator) << system;
        // The record also keeps where the choice came from; the option here, and not the
        // environment variable, shows that the workflow passed it explicitly.
        EXPECT_EQ(record["generator_from"], "--generator") << system;
        const fs::path logs = dir.path() / "logs/simulate" / system;
        // A replica's own thermal start is made in the job of its first chunk, so the fibreprep
        // command is found in that log.
        EXPECT_THAT(read_file(logs / "replica_1_chunk_1.log"),
                    HasSubstr("fibreprep --generator " + generator + " --thermal-start"));
        // The option is given again when the run is continued, here by 2 / 2 = 1 thousand
        // iterations.
        EXPECT_THAT(read_file(logs / "replica_1_chunk_2.log"),
                    HasSubstr("fibresim --generator " + generator + " --continue output 1\n"));
    }
    for (const char* table : {"results/ensemble.tsv", "results/replicas.tsv"}) {
        const std::vector<std::string> lines = read_lines(dir.path() / table);
        // With one replica for each system the two tables have the same shape, a header and two
        // rows, so one loop serves both.
        ASSERT_EQ(lines.size(), 3u) << table;
        const std::vector<std::string> header = split_tabs(lines[0]);
        // For an absent name find returns the end, and the difference is the length of the header.
        // The position is asserted before the rows are read at index 3.
        const auto column = std::find(header.begin(), header.end(), "generator") - header.begin();
        ASSERT_EQ(column, 3) << table << ": after nrl and nucleosomes";
        EXPECT_EQ(split_tabs(lines[1]).at(3), "xoshiro256**") << table;
        EXPECT_EQ(split_tabs(lines[2]).at(3), "rand") << table;
    }

    TempDir equilibrium;
    testsupport::write_file(equilibrium.path() / "study.yaml",
                            "start: equilibrium\ngenerator: xoshiro256**\n"
                            "systems:\n  - {name: pair, nrl: 174, nucleosomes: 2, unit: ACGTTGCA}\n");
    const ProgramRun shared = snakemake(equilibrium, {"thousands=1", "replicas=1", "--cores", "1"});
    ASSERT_EQ(shared.exit_status, 0) << shared.out << shared.err;
    // The start needs no random numbers but the simulation does, so the run's record must still
    // name the generator.
    EXPECT_EQ(nlohmann::json::parse(read_file(equilibrium.path() /
                                              "ensemble/pair/replica_1/output/run.json"))["generator"],
              "xoshiro256**");
    EXPECT_THAT(read_file(equilibrium.path() / "logs/prepare/pair.log"),
                ::testing::Not(HasSubstr("--generator")));
}

TEST(EnsembleSettings, EveryBadValueStopsInOrderWithOneLineNamingTheKey) {
    // The checks of workflow/scripts/settings.py, which the Snakefile makes
    // before any job, run as its own command on each configuration.
    TempDir dir;
    ASSERT_EQ(mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
    // 100 bases make 99 steps between them; the range of 2 to 98 in the expected message for a
    // position follows from this length.
    testsupport::write_file(dir.path() / "linker.dat", std::string(100, 'A') + "\n");
    // The first two positions are valid, 2 being the lowest allowed, so the message has to name
    // the third.
    testsupport::write_file(dir.path() / "far.dat", "2 60 900\n");
    // Both values lie within the linker, so what is left to object to is their order.
    testsupport::write_file(dir.path() / "back.dat", "30 20\n");
    // Ascending and within range: the pair for cases whose error lies elsewhere and for the good
    // study at the end.
    testsupport::write_file(dir.path() / "pair.dat", "20 60\n");
    testsupport::write_file(dir.path() / "large.dat", "");
    // resize_file needs a file that exists, hence the write before it. 101 * 1024 * 1024 is
    // 105906176, the size the expected message gives.
    fs::resize_file(dir.path() / "large.dat", 101 * 1024 * 1024);  // sparse: nothing written
    // A data directory that is there but holds no model data, so the message must name the first
    // file missed and not the directory.
    fs::create_directories(dir.path() / "empty");
    struct Case {
        std::string study;
        std::vector<std::string> config;
        std::string message;
    };
    // A whole study here, with its systems key, so that cases can put further settings in front of
    // it.
    const std::string good = "systems:\n  - {name: a, nrl: 174, nucleosomes: 2}\n";
    // Describes a system by its input files. The text in more goes inside the braces of the entry,
    // so it has to begin with a comma.
    const auto files = [](const std::string& positions, const std::string& linker, const std::string& more = "") {
        return "systems:\n  - {name: a, positions: " + positions + ", linker: " + linker + more + "}\n";
    };
    // Where figures need working out: 9223372036854775808 is 2^63, one above the largest signed
    // 64-bit integer. 199 gaps of 100000 - 147 = 99853 base pairs make 19870747, and 41 at the
    // ends give 19870788; nrl and nucleosomes are each within their own limits there, and the
    // linker they make together is what is too long.
    const std::vector<Case> cases = {
        // The programs' limits: fibresim's 10^12 thousands of iterations, input
        // files of at most 100 MB.
        {good, {"thousands=1000000000001"}, "thousands: expected at most 1000000000000"},
        {good, {"target_neff=10", "max_thousands=1000000000001"},
         "max_thousands: expected at most 1000000000000"},
        {good, {"outputs=some"}, "outputs: expected compact or all, found 'some'"},
        // fibreprep --nrl's limits on a regular array; its linker of at most 10^7 bases.
        {"systems:\n  - {name: a, nrl: 1000000000, nucleosomes: 2}\n", {},
         "systems[a].nrl: expected at most 100000 (the limit of fibreprep --nrl), found 1000000000"},
        {"systems:\n  - {name: a, nrl: 174, nucleosomes: 20000000}\n", {},
         "systems[a].nucleosomes: expected at most 1000000"},
        {"systems:\n  - {name: a, nrl: 174, nucleosomes: 2, flank: 100000000}\n", {},
         "systems[a].flank: expected at most 100000"},
        {"systems:\n  - {name: a, nrl: 174, nucleosomes: 2, linker_seed: 9223372036854775808}\n", {},
         "systems[a].linker_seed: expected at most 9223372036854775807"},
        {"systems:\n  - {name: a, nrl: 100000, nucleosomes: 200}\n", {},
         "systems[a]: nrl, nucleosomes and flank make a linker of 19870788 base pairs, above the "
         "10000000 that fibreprep --nrl writes"},
        // Input files as the programs check them: regular, at most 100 MB, positions on the linker.
        {files("fifo", "linker.dat"), {}, "systems[a].positions: fifo: expected a regular file"},
        {files("far.dat", "/dev/zero"), {}, "systems[a].linker: /dev/zero: expected a regular file"},
        {files("large.dat", "linker.dat"), {},
         "systems[a].positions: large.dat: expected a file of at most 100 MB (the programs' limit), "
         "found 105906176 bytes"},
        {files("far.dat", "linker.dat"), {},
         "systems[a].positions: far.dat: position 3 expected between 2 and 98 (the linker has 99 "
         "steps), found 900"},
        {files("back.dat", "linker.dat"), {},
         "systems[a].positions: back.dat: position 2 expected above the one before it (30), found 20"},
        {files("pair.dat", "linker.dat", ", nrl: .inf"), {}, "systems[a].nrl: expected a finite number"},
        {"systems:\n  - {name: " + std::string(101, 'a') + ", nrl: 174, nucleosomes: 2}\n", {},
         "systems[" + std::string(101, 'a') + "].name: expected at most 100 characters, found 101"},
        // The programs and the model data are there before any job needs them.
        {good, {"bin=" + dir.path().string()}, "bin: " + (dir.path() / "fibreprep").string() +
                                                   ": not an executable program"},
        {good, {"data=" + (dir.path() / "empty").string()},
         "data: " + (dir.path() / "empty/stif_qfm1_k_avg_miniorb.dat").string() + ": cannot be read"},
        // The keys of a study and how they go together.
        {"observables: [sed_coeff, colour]\n" + good, {}, "observables: unknown observable 'colour'"},
        {"observables: sed_coeff\n" + good, {}, "observables: expected a list"},
        {"observables: [rg_nucl, rg_nucl]\n" + good, {}, "observables: an observable given twice"},
        {"x_axis: colour\n" + good, {}, "x_axis: expected one of nrl, nucleosomes"},
        {"x_axis: salt\n" + good, {}, "x_axis: no system sets salt"},
        {"x_axis: generator\n" + good, {}, "x_axis: expected one of nrl, nucleosomes"},
        // Conditions within the programs' ranges, study-wide or per system.
        {"salt: 0\n" + good, {}, "salt: expected a number from 0.1 to 2000, found 0"},
        {good, {"elastic_divisor=0.5"}, "elastic_divisor: expected a number from 1 to 1000"},
        {"systems:\n  - {name: a, nrl: 174, nucleosomes: 2, temperature: hot}\n", {},
         "systems[a].temperature: expected a number from 200 to 400, found 'hot'"},
        {good, {"force=2000"}, "force: expected a number from -1000 to 1000, found 2000"},
        // The generator by the names the programs take.
        {good, {"generator=mt19937"}, "generator: expected rand or xoshiro256**, found 'mt19937'"},
        {"systems:\n  - {name: a, nrl: 174, nucleosomes: 2, generator: [rand]}\n", {},
         "systems[a].generator: expected rand or xoshiro256**, found ['rand']"},
        {"shared_start: 2\n" + good, {}, "shared_start: expected true or false"},
        {good, {"target_neff=0"}, "target_neff: expected a whole number of at least 1"},
        {good, {"target_neff=50", "chunks=2"}, "chunks: not used with target_neff"},
        {good, {"max_thousands=50"}, "max_thousands: only used with target_neff"},
        // Study files and values that are not YAML mappings.
        {"systems: [\n", {}, "study.yaml: not YAML (expected the node content"},
        {"- " + good, {}, "study.yaml: expected a mapping of settings, found list"},
        {good, {"salt=[1"}, "salt: the --config value is not YAML"},
        {good, {"target_neff=50", "thousands=20", "max_thousands=10"},
         "max_thousands: expected a whole number of at least 20"},
    };
    // Replaces study.yaml on each call but keeps the directory, where the input files made above
    // lie; the bare file names in the studies resolve there through cwd.
    const auto check = [&](const std::string& study, const std::vector<std::string>& config) {
        testsupport::write_file(dir.path() / "study.yaml", study);
        ProgramOptions options;
        // The real programs come first, and a bin= among the case's own settings is given later
        // and takes precedence, as the case with the missing fibreprep needs.
        options.args = {(kSource / "workflow/scripts/settings.py").string(), "--config",
                        std::string("bin=") + MC_BIN_DIR};
        // The script takes one KEY=VALUE for each --config, so the option is repeated, whereas
        // snakemake's takes a list.
        for (const std::string& value : config) {
            options.args.push_back("--config");
            options.args.push_back(value);
        }
        options.args.push_back("study.yaml");
        options.cwd = dir.path();
        // Reading /dev/zero would never end and the FIFO would block; the limit turns either into
        // a failed case.
        options.timeout_seconds = 10;
        return run_program("/usr/bin/python3", options);
    };
    for (const Case& c : cases) {
        const ProgramRun run = check(c.study, c.config);
        EXPECT_EQ(run.exit_status, 1) << c.message << run.err;
        // Just the start is compared, as a message may go on with the value found or other detail.
        EXPECT_THAT(run.out, ::testing::StartsWith("configuration: " + c.message)) << run.err;
        // A single newline means that the check stopped at the first bad value and printed nothing
        // after it.
        EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
    }
    // Good studies at the limits pass.
    const std::string generators =
        "generator: rand\nsystems:\n  - {name: a, nrl: 174, nucleosomes: 2, generator: xoshiro256**}\n";
    // The limit on max_thousands is inclusive, since 1000000000000 passes where one more is
    // refused above. The three studies cover a generated array, one from files, and a generator
    // set at both levels.
    for (const std::string& study : {good, files("pair.dat", "linker.dat"), generators}) {
        const ProgramRun run = check(study, {"target_neff=50", "max_thousands=1000000000000",
                                             "outputs=all"});
        EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
        EXPECT_EQ(run.out, "configuration: ok\n");
    }
}

TEST(EnsembleSettings, TheScriptsSayHowTheyAreRunAndStopInOrderOnBadArguments) {
    TempDir dir;
    const auto script = [&](const std::string& name, const std::vector<std::string>& args) {
        ProgramOptions options;
        options.args = {(kSource / "workflow/scripts" / name).string()};
        options.args.insert(options.args.end(), args.begin(), args.end());
        options.cwd = dir.path();
        options.timeout_seconds = 10;
        return run_program("/usr/bin/python3", options);
    };
    // The loop variable is a std::string made from each literal, as the concatenation below needs.
    for (const std::string name : {"settings.py", "aggregate.py"}) {
        const ProgramRun help = script(name, {"--help"});
        EXPECT_EQ(help.exit_status, 0) << name << help.err;
        // Four spaces before the name and one after it pick out an indented command line, where
        // the name is followed by its arguments; a mention in running text would not match.
        EXPECT_THAT(help.out, HasSubstr("    " + name + " ")) << name;
        EXPECT_EQ(help.err, "") << name;
    }
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    };
    // The two kinds of failure are kept apart: a bad configuration ends with status 1 and its
    // report on standard output, a wrong command line with status 2 and its report on standard
    // error.
    const std::vector<Case> cases = {
        {{"missing.yaml"}, 1,
         "configuration: missing.yaml: cannot be read (No such file or directory)\n", ""},
        {{"--config"}, 2, "", "settings.py: --config expects KEY=VALUE\nusage: settings.py "},
        {{"--config", "seed", "study.yaml"}, 2, "", "settings.py: --config expects KEY=VALUE\n"},
        {{"--cores", "1"}, 2, "", "settings.py: unknown option --cores\nusage: settings.py "},
    };
    for (const Case& c : cases) {
        const ProgramRun run = script("settings.py", c.args);
        EXPECT_EQ(run.exit_status, c.status) << c.args[0] << run.err;
        EXPECT_EQ(run.out, c.out);
        // The usage text follows the message on standard error, so its start is what is compared,
        // whereas standard output has to match as a whole.
        EXPECT_THAT(run.err, ::testing::StartsWith(c.err));
        EXPECT_THAT(run.err, ::testing::Not(HasSubstr("Traceback")));
    }
}

// A one-node Slurm cluster of this host for the lifetime of the object.
class LocalSlurm {
public:
    // A failed start does not throw: status_ and message_ keep the outcome, from which the test
    // decides to skip or to fail.
    LocalSlurm() {
        ProgramOptions options;
        options.args = {"start"};
        const ProgramRun run = run_program(script_.string(), options);
        status_ = run.exit_status;
        message_ = run.err;
        const std::string prefix = "SLURM_CONF=";
        if (status_ == 0 && run.out.rfind(prefix, 0) == 0) {
            // The path runs from the end of the prefix to the first newline. For
            // "SLURM_CONF=/tmp/x/slurm.conf" the newline is at 28 and the prefix has 11
            // characters, which leaves 17. Without a newline the length is huge, and substr stops
            // at the end of the text.
            conf_ = run.out.substr(prefix.size(), run.out.find('\n') - prefix.size());
        }
    }
    ~LocalSlurm() {
        // conf_ is filled only after a successful start, so there is nothing to stop otherwise.
        if (conf_.empty()) return;
        ProgramOptions options;
        // The script's stop command takes the directory of the configuration file: for
        // /tmp/x/slurm.conf that is /tmp/x.
        options.args = {"stop", fs::path(conf_).parent_path().string()};
        run_program(script_.string(), options);
    }
    // The object owns the running cluster; a copy would stop it a second time on destruction.
    LocalSlurm(const LocalSlurm&) = delete;
    LocalSlurm& operator=(const LocalSlurm&) = delete;

    int status() const { return status_; }
    const std::string& message() const { return message_; }
    const std::string& conf() const { return conf_; }

private:
    // Member initializers run before the constructor's body, which already needs this path.
    const fs::path script_ = kSource / "tools/slurm_local.sh";
    // Stays at -1 until the script has run. After that 3 makes the test skip, and another non-zero
    // status makes it fail.
    int status_ = -1;
    std::string message_;
    std::string conf_;
};

TEST(EnsembleWorkflow, RunsEveryJobThroughSbatchOnALocalSlurmCluster) {
    if (!snakemake_present()) GTEST_SKIP() << "snakemake is not installed (Debian package snakemake)";
    if (geteuid() != 0) GTEST_SKIP() << "the local Slurm cluster needs root";
    // A skip or a failed ASSERT returns from the test, and the destructor then still stops the
    // cluster. Declared before the study directories, it is destroyed after them.
    LocalSlurm cluster;
    if (cluster.status() == 3) GTEST_SKIP() << cluster.message();
    ASSERT_EQ(cluster.status(), 0) << cluster.message();
    ASSERT_FALSE(cluster.conf().empty());

    TempDir dir;
    testsupport::write_file(dir.path() / "study.yaml", tiny_study());
    // Until converged (out of reach), capped at two chunks of one thousand:
    // the second chunk is submitted once the first round has been assessed.
    // CI=true: snakemake asks for the job states every second instead of every ten.
    const ProgramRun run =
        snakemake(dir, {"thousands=1", "replicas=2", "target_neff=1000", "max_thousands=2",
                        "--profile", (kSource / "workflow/profiles/slurm").string()},
                  {{"SLURM_CONF", cluster.conf()}, {"CI", "true"}});
    ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
    // Each replica ends at 2 thousand iterations, a first chunk of 1 and a second up to the cap,
    // which is still too few snapshots for the statistics.
    expect_results_of_tiny_study(dir.path(), run.out + run.err, "2");

    // Every job of the study (2 inputs, 8 chunks, 1 aggregation) was an
    // sbatch job with its log under logs/slurm/<rule>/; the rounds were
    // assessed on the submit host.
    const std::vector<std::pair<std::string, int>> jobs = {
        {"prepare", 2}, {"simulate", 8}, {"aggregate", 1}};
    const std::string output = run.out + run.err;
    int submitted = 0;
    // Counts the submission messages of snakemake; each search begins one character past the last
    // hit, so no message is counted twice.
    for (std::size_t at = output.find("with external jobid"); at != std::string::npos;
         at = output.find("with external jobid", at + 1)) {
        ++submitted;
    }
    // The 8 simulations are 2 systems * 2 replicas * 2 chunks; with 2 preparations and 1
    // aggregation that makes 11.
    EXPECT_EQ(submitted, 11) << output;
    for (const char* system : {"example", "nrl194"})
        for (const char* round : {"round_1.json", "round_2.json"})
            EXPECT_TRUE(fs::exists(dir.path() / "ensemble" / system / "rounds" / round));
    // Slurm itself knows them all as the profile's jobs, each with the time
    // limit and memory its rule asked for (10 minutes; 275 and 276 MB for the
    // 2101 and 2321 fibre steps of the two systems: 256 MB for the job and
    // 1.5 x the fitted peak of fibresim, 5.3 MB + 3.4 kB per step).
    ProgramOptions scontrol;
    // --oneliner prints each job on a line of its own, so that lines can be counted and searched
    // as jobs.
    scontrol.args = {"--oneliner", "show", "job"};
    scontrol.env = {{"SLURM_CONF", cluster.conf()}};
    // Has to come before the failing study below, whose job would be listed too and change the
    // count, and soon after the run, since Slurm forgets finished jobs after a time.
    const ProgramRun shown = run_program("/usr/bin/scontrol", scontrol);
    ASSERT_EQ(shown.exit_status, 0) << shown.err;
    // Calling the lambda on the spot lets the list be const once it is filled.
    const std::vector<std::string> lines = [&] {
        std::vector<std::string> all;
        std::istringstream in(shown.out);
        for (std::string line; std::getline(in, line);) all.push_back(line);
        return all;
    }();
    EXPECT_EQ(lines.size(), 11u) << shown.out;
    int simulations = 0;
    for (const std::string& line : lines) {
        EXPECT_THAT(line, HasSubstr("JobState=COMPLETED"));
        EXPECT_THAT(line, ::testing::ContainsRegex("JobName=smk-(prepare|simulate|aggregate)-"));
        if (line.find("JobName=smk-simulate-") != std::string::npos) {
            ++simulations;
            EXPECT_THAT(line, HasSubstr("TimeLimit=00:10:00"));
            EXPECT_THAT(line, ::testing::ContainsRegex("MinMemoryNode=(282|283)M"));
        }
    }
    // Without this count the checks under the condition could be passed over for want of a
    // matching name, and the test would not show it.
    EXPECT_EQ(simulations, 8);

    // A job that fails under Slurm is seen as failed (snakemake stops
    // instead of waiting for it), with fibreprep's report in its Slurm log.
    TempDir failing;
    // This study has a directory of its own, which keeps its logs out of the counts made for the
    // first study at the end.
    testsupport::write_file(failing.path() / "study.yaml",
                            "start: equilibrium\n"
                            "systems:\n"
                            "  - {name: overlapping, nrl: 194, nucleosomes: 12, unit: ACGTTGCA}\n");
    const ProgramRun failed =
        snakemake(failing, {"thousands=1", "replicas=1", "--profile",
                            (kSource / "workflow/profiles/slurm").string()},
                  {{"SLURM_CONF", cluster.conf()}, {"CI", "true"}});
    // A job state that snakemake failed to read as an error would leave it waiting until the time
    // limit, so the message about the rule is checked as well as the status.
    EXPECT_NE(failed.exit_status, 0);
    EXPECT_THAT(failed.out + failed.err, HasSubstr("Error in rule prepare"));
    std::string slurm_log;
    // The log's name is not known here, so all files in the rule's directory are joined. If the
    // directory is missing the iterator throws, which fails the test.
    for (const auto& entry : fs::directory_iterator(failing.path() / "logs/slurm/prepare")) {
        slurm_log += read_file(entry.path());
    }
    EXPECT_THAT(slurm_log, HasSubstr("overlap: nucleosome"));
    // Back to the first study: one log file for each job, so 2, 8 and 1 files in the directories
    // of the three rules.
    for (const auto& [rule, count] : jobs) {
        int logs = 0;
        for (const auto& entry : fs::directory_iterator(dir.path() / "logs/slurm" / rule)) {
            EXPECT_EQ(entry.path().extension(), ".log");
            ++logs;
        }
        EXPECT_EQ(logs, count) << rule;
    }
}

}  // namespace
