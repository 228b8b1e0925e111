// The ensemble workflow (workflow/Snakefile) run as a user runs it, on a
// tiny study: locally with snakemake --cores, and through a one-node Slurm
// cluster of this host (tools/slurm_local.sh) with the Slurm profile.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/files.hpp"
#include "tests/support/run_program.hpp"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testsupport::ProgramOptions;
using testsupport::ProgramRun;
using testsupport::read_file;
using testsupport::read_lines;
using testsupport::run_program;
using testsupport::TempDir;

const fs::path kSnakemake = "/usr/bin/snakemake";
const fs::path kSource = MC_SOURCE_DIR;

std::vector<std::string> split_tabs(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
    return fields;
}

// Two 12-nucleosome systems, each with a thermal start: the bundled example
// from its files, and an array of 47 linker base pairs between cores on a
// random linker (its equilibrium start overlaps).
std::string tiny_study() {
    return "systems:\n"
           "  - {name: example, positions: " + (kSource / "examples/fibre12/positions.dat").string() +
           ", linker: " + (kSource / "examples/fibre12/linker.dat").string() + "}\n"
           "  - {name: nrl194, nrl: 194, nucleosomes: 12}\n";
}

ProgramRun snakemake(const TempDir& dir, std::vector<std::string> args,
                     std::map<std::string, std::string> env = {}) {
    ProgramOptions options;
    options.args = {"-s", (kSource / "workflow/Snakefile").string(), "--configfile", "study.yaml",
                    "--config", std::string("bin=") + MC_BIN_DIR};
    // Further --config values go after bin= (one --config takes them all).
    options.args.insert(options.args.end(), args.begin(), args.end());
    options.cwd = dir.path();
    options.env = std::move(env);
    options.timeout_seconds = 240;
    return run_program(kSnakemake.string(), options);
}

// The checks of a finished study of the two systems with two replicas.
void expect_results_of_tiny_study(const fs::path& dir, const std::string& output) {
    const std::vector<std::string> table = read_lines(dir / "results/ensemble.tsv");
    ASSERT_EQ(table.size(), 3u) << "a header and a row per system";
    const std::vector<std::string> header = split_tabs(table[0]);
    ASSERT_GT(header.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(header.begin(), header.begin() + 6),
              (std::vector<std::string>{"system", "nrl", "nucleosomes", "replicas", "converged", "reason"}));
    // Every observable's mean, error, R-hat and n_eff.
    int observables = 0;
    for (std::size_t i = 6; i < header.size(); i += 4) {
        ASSERT_LT(i + 3, header.size());
        const std::string name = header[i].substr(0, header[i].size() - 5);
        EXPECT_EQ(header[i], name + "_mean");
        EXPECT_EQ(header[i + 1], name + "_se");
        EXPECT_EQ(header[i + 2], name + "_rhat");
        EXPECT_EQ(header[i + 3], name + "_neff");
        ++observables;
    }
    EXPECT_EQ(observables, 16);
    const std::vector<std::string> example = split_tabs(table[1]);
    const std::vector<std::string> generated = split_tabs(table[2]);
    ASSERT_EQ(example.size(), header.size());
    ASSERT_EQ(generated.size(), header.size());
    EXPECT_EQ(std::vector<std::string>(example.begin(), example.begin() + 5),
              (std::vector<std::string>{"example", "174", "12", "2", "false"}));
    EXPECT_EQ(std::vector<std::string>(generated.begin(), generated.begin() + 5),
              (std::vector<std::string>{"nrl194", "194", "12", "2", "false"}));
    // A thousand iterations are a snapshot or two: far from converged, and said so.
    EXPECT_THAT(example[5], HasSubstr("sed_coeff"));
    EXPECT_THAT(output, HasSubstr("convergence: 0 of 2 systems converged"));
    EXPECT_THAT(output, HasSubstr("  example: not converged: " + example[5] + "\n"));
    EXPECT_EQ(read_file(dir / "ensemble/nrl194/start/positions.dat"),
              "20 67 114 161 208 255 302 349 396 443 490 537\n");
    EXPECT_EQ(read_lines(dir / "ensemble/nrl194/start/linker.dat").at(0).size(), 558u);

    // Four replicas, each with a seed and a thermal start of its own.
    const std::vector<std::string> replicas = read_lines(dir / "results/replicas.tsv");
    ASSERT_EQ(replicas.size(), 5u);
    const std::vector<std::string> columns = split_tabs(replicas[0]);
    EXPECT_EQ(std::vector<std::string>(columns.begin(), columns.begin() + 10),
              (std::vector<std::string>{"system", "nrl", "nucleosomes", "replica", "seed", "start_seed",
                                        "thousands", "snapshots", "cut_snapshot", "cut_move"}));
    EXPECT_EQ(columns[10], "acceptance_tau");
    EXPECT_EQ(columns[11], "acceptance_neff");
    std::set<std::string> seeds, start_seeds, starts;
    for (std::size_t i = 1; i < replicas.size(); ++i) {
        const std::vector<std::string> row = split_tabs(replicas[i]);
        ASSERT_EQ(row.size(), columns.size());
        seeds.insert(row.at(4));
        start_seeds.insert(row.at(5));
        EXPECT_EQ(row.at(6), "1");
        starts.insert(read_file(dir / "ensemble" / row[0] / ("replica_" + row[3]) / "conf_fiber.dat"));
    }
    EXPECT_EQ(seeds.size(), 4u);
    EXPECT_EQ(start_seeds.size(), 4u);
    EXPECT_EQ(starts.size(), 4u) << "replicas that share a starting conformation";

    const std::string png = read_file(dir / "results/ensemble.png");
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

bool snakemake_present() { return access(kSnakemake.c_str(), X_OK) == 0; }

TEST(EnsembleWorkflow, RunsLocallyAndRepeatsTheWholeStudyFromItsSeed) {
    if (!snakemake_present()) GTEST_SKIP() << "snakemake is not installed (Debian package snakemake)";
    TempDir first, second;
    for (const TempDir* dir : {&first, &second}) {
        testsupport::write_file(dir->path() / "study.yaml", tiny_study());
        const ProgramRun run = snakemake(*dir, {"thousands=1", "replicas=2", "--cores", "4"});
        ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
        if (dir == &first) expect_results_of_tiny_study(first.path(), run.out + run.err);
    }
    EXPECT_EQ(read_file(first.path() / "results/ensemble.tsv"),
              read_file(second.path() / "results/ensemble.tsv"));
}

TEST(EnsembleWorkflow, ChunksThatContinueOneAnotherMakeTheFilesOfOneRun) {
    if (!snakemake_present()) GTEST_SKIP() << "snakemake is not installed (Debian package snakemake)";
    // 2 thousand iterations as one job, and as two jobs of 1 thousand.
    TempDir whole, chunked;
    std::map<std::string, std::string> trees[2];
    int index = 0;
    for (const auto& [dir, chunks] : {std::pair{&whole, "chunks=1"}, std::pair{&chunked, "chunks=2"}}) {
        testsupport::write_file(dir->path() / "study.yaml",
                                "start: equilibrium\nsystems:\n  - {name: example, positions: " +
                                    (kSource / "examples/fibre12/positions.dat").string() +
                                    ", linker: " +
                                    (kSource / "examples/fibre12/linker.dat").string() + "}\n");
        const ProgramRun run = snakemake(*dir, {"thousands=2", chunks, "replicas=1", "--cores", "1"});
        ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
        for (const auto& [name, text] :
             testsupport::read_tree(dir->path() / "ensemble/example/replica_1/output")) {
            if (name == "run.json" || name.rfind("checkpoint", 0) == 0) continue;
            trees[index][name] = text;
        }
        ++index;
    }
    EXPECT_TRUE(fs::exists(chunked.path() / "ensemble/example/replica_1/chunk_2.done"));
    EXPECT_THAT(read_file(chunked.path() / "logs/simulate/example/replica_1_chunk_2.log"),
                HasSubstr("fibresim --continue output 1\n"));
    EXPECT_GT(trees[0].size(), 20u);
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
    const std::string start = read_file(system / "start/conf_fiber.dat");
    EXPECT_EQ(read_file(system / "replica_1/conf_fiber.dat"), start);
    EXPECT_EQ(read_file(system / "replica_2/conf_fiber.dat"), start);
    const std::vector<std::string> replicas = read_lines(dir.path() / "results/replicas.tsv");
    ASSERT_EQ(replicas.size(), 3u);
    EXPECT_EQ(split_tabs(replicas[1]).at(5), split_tabs(replicas[2]).at(5)) << "one start seed";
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
    const ProgramRun run =
        snakemake(dir, {"thousands=1", "replicas=1", "--cores", "2", "--keep-going"});
    EXPECT_NE(run.exit_status, 0);
    EXPECT_THAT(run.err, HasSubstr("overlap: nucleosome"));
    EXPECT_THAT(run.err, HasSubstr("logs/prepare/overlapping.log"));
    EXPECT_FALSE(fs::exists(dir.path() / "results/ensemble.tsv"));
    // The other system went on to its analysis.
    EXPECT_TRUE(fs::exists(dir.path() / "ensemble/clear/replica_1/output/analysis/summary.tsv"));
}

TEST(EnsembleWorkflow, BadConfigurationsStopBeforeAnyJobNamingTheKey) {
    if (!snakemake_present()) GTEST_SKIP() << "snakemake is not installed (Debian package snakemake)";
    struct Case {
        std::string study;
        std::vector<std::string> config;
        std::string message;
    };
    const std::string good = "  - {name: a, nrl: 174, nucleosomes: 2}\n";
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
         "none.dat: cannot be read"},
        {"systems:\n" + good, {"thousands=2", "chunks=3"}, "chunks: 3 chunks"},
        {"systems:\n" + good, {"replicas=0"}, "replicas: expected a whole number of at least 1"},
        {"systems:\n" + good, {"replica=2"}, "replica: unknown setting"},
        {"observables: [sed_coeff, colour]\nsystems:\n" + good, {}, "observables: unknown observable 'colour'"},
        {"observables: sed_coeff\nsystems:\n" + good, {}, "observables: expected a list"},
        {"x_axis: colour\nsystems:\n" + good, {}, "x_axis: expected one of nrl, nucleosomes"},
        {"shared_start: 2\nsystems:\n" + good, {}, "shared_start: expected true or false"},
        {"systems:\n" + good, {"target_neff=0"}, "target_neff: expected a whole number of at least 1"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        testsupport::write_file(dir.path() / "study.yaml", c.study);
        std::vector<std::string> args = c.config;
        args.push_back("--dry-run");
        const ProgramRun run = snakemake(dir, args);
        EXPECT_NE(run.exit_status, 0) << c.message;
        EXPECT_THAT(run.out + run.err, HasSubstr("configuration: " + c.message)) << run.out << run.err;
    }
}

// A one-node Slurm cluster of this host for the lifetime of the object.
class LocalSlurm {
public:
    LocalSlurm() {
        ProgramOptions options;
        options.args = {"start"};
        const ProgramRun run = run_program(script_.string(), options);
        status_ = run.exit_status;
        message_ = run.err;
        const std::string prefix = "SLURM_CONF=";
        if (status_ == 0 && run.out.rfind(prefix, 0) == 0) {
            conf_ = run.out.substr(prefix.size(), run.out.find('\n') - prefix.size());
        }
    }
    ~LocalSlurm() {
        if (conf_.empty()) return;
        ProgramOptions options;
        options.args = {"stop", fs::path(conf_).parent_path().string()};
        run_program(script_.string(), options);
    }
    LocalSlurm(const LocalSlurm&) = delete;
    LocalSlurm& operator=(const LocalSlurm&) = delete;

    int status() const { return status_; }
    const std::string& message() const { return message_; }
    const std::string& conf() const { return conf_; }

private:
    const fs::path script_ = kSource / "tools/slurm_local.sh";
    int status_ = -1;
    std::string message_;
    std::string conf_;
};

TEST(EnsembleWorkflow, RunsEveryJobThroughSbatchOnALocalSlurmCluster) {
    if (!snakemake_present()) GTEST_SKIP() << "snakemake is not installed (Debian package snakemake)";
    if (geteuid() != 0) GTEST_SKIP() << "the local Slurm cluster needs root";
    LocalSlurm cluster;
    if (cluster.status() == 3) GTEST_SKIP() << cluster.message();
    ASSERT_EQ(cluster.status(), 0) << cluster.message();
    ASSERT_FALSE(cluster.conf().empty());

    TempDir dir;
    testsupport::write_file(dir.path() / "study.yaml", tiny_study());
    // CI=true: snakemake asks for the job states every second instead of every ten.
    const ProgramRun run =
        snakemake(dir, {"thousands=1", "replicas=2", "--profile",
                        (kSource / "workflow/profiles/slurm").string()},
                  {{"SLURM_CONF", cluster.conf()}, {"CI", "true"}});
    ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
    expect_results_of_tiny_study(dir.path(), run.out + run.err);

    // Every job of the study (2 starts, 4 runs, 4 analyses, 1 aggregation)
    // was an sbatch job with its log under logs/slurm/<rule>/.
    const std::vector<std::pair<std::string, int>> jobs = {
        {"prepare", 2}, {"simulate", 4}, {"analyze", 4}, {"aggregate", 1}};
    const std::string output = run.out + run.err;
    int submitted = 0;
    for (std::size_t at = output.find("with external jobid"); at != std::string::npos;
         at = output.find("with external jobid", at + 1)) {
        ++submitted;
    }
    EXPECT_EQ(submitted, 11) << output;
    // Slurm itself knows them all as the profile's jobs, each with the time
    // limit and memory its rule asked for (10 minutes; 288 and 292 MB for the
    // 2101 and 2321 fibre steps of the two systems).
    ProgramOptions scontrol;
    scontrol.args = {"--oneliner", "show", "job"};
    scontrol.env = {{"SLURM_CONF", cluster.conf()}};
    const ProgramRun shown = run_program("/usr/bin/scontrol", scontrol);
    ASSERT_EQ(shown.exit_status, 0) << shown.err;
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
        EXPECT_THAT(line, ::testing::ContainsRegex("JobName=smk-(prepare|simulate|analyze|aggregate)-"));
        if (line.find("JobName=smk-simulate-") != std::string::npos) {
            ++simulations;
            EXPECT_THAT(line, HasSubstr("TimeLimit=00:10:00"));
            EXPECT_THAT(line, ::testing::ContainsRegex("MinMemoryNode=(288|292)M"));
        }
    }
    EXPECT_EQ(simulations, 4);

    // A job that fails under Slurm is seen as failed (snakemake stops
    // instead of waiting for it), with fibreprep's report in its Slurm log.
    TempDir failing;
    testsupport::write_file(failing.path() / "study.yaml",
                            "start: equilibrium\n"
                            "systems:\n"
                            "  - {name: overlapping, nrl: 194, nucleosomes: 12, unit: ACGTTGCA}\n");
    const ProgramRun failed =
        snakemake(failing, {"thousands=1", "replicas=1", "--profile",
                            (kSource / "workflow/profiles/slurm").string()},
                  {{"SLURM_CONF", cluster.conf()}, {"CI", "true"}});
    EXPECT_NE(failed.exit_status, 0);
    EXPECT_THAT(failed.out + failed.err, HasSubstr("Error in rule prepare"));
    std::string slurm_log;
    for (const auto& entry : fs::directory_iterator(failing.path() / "logs/slurm/prepare")) {
        slurm_log += read_file(entry.path());
    }
    EXPECT_THAT(slurm_log, HasSubstr("overlap: nucleosome"));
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
