// The model data of the fibre programs comes from the data directory when
// the working directory does not hold it: a run needs only its own files,
// installed programs run from any directory, a missing table says where it
// was looked for, and a continued run reads the data it was made with.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "mc/base/data_files.hpp"
#include "mc/run/run_record.hpp"
#include "tests/support/files.hpp"
#include "tests/support/run_program.hpp"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testsupport::ProgramRun;
using testsupport::TempDir;

// The tables a fibre run reads from the model data. The tests use the list both to check that none
// is in the working directory and to fill a data directory of their own.
const std::vector<std::string> kFibreTables{"stif_qfm1_k_avg_miniorb.dat",
                                            "stif_qfm1_di_k_avg_miniorb.dat",
                                            "conf_nucl_merge_plex_curves.dat", "seq_nucl_1kx5.dat"};

// Runs a program with a controlled environment. emplace does not overwrite, so a caller's own
// MC_SEED wins over the default of 3.
ProgramRun run_in(const fs::path& cwd, const std::string& program, std::vector<std::string> args,
                  std::map<std::string, std::string> env = {}) {
    testsupport::ProgramOptions options;
    options.cwd = cwd;
    options.args = std::move(args);
    options.env = std::move(env);
    options.env.emplace("MC_SEED", "3");
    // Unless the test sets the data variable itself, it is removed from the program's environment.
    // Otherwise a value in the developer's shell would decide where the tables come from.
    if (!options.env.count(mc::kDataVariable)) options.unset_env = {mc::kDataVariable};
    return testsupport::run_program(program, options);
}

// The example's positions and linker files, and nothing else.
void copy_system(const fs::path& dir) {
    for (const char* f : {"positions.dat", "linker.dat"})
        fs::copy_file(fs::path(MC_SOURCE_DIR) / "examples/fibre12" / f, dir / f);
}

// fibreprep, fibresim (1000 iterations) and fibreanalyze in `dir`, each
// with `options` but fibreanalyze.
void prepare_run_and_analyse(const fs::path& dir, const std::vector<std::string>& options = {}) {
    std::vector<std::string> prep = options, sim = options;
    prep.insert(prep.end(), {"positions.dat", "linker.dat", "out"});
    sim.insert(sim.end(), {"positions.dat", "linker.dat", "1", "x", "out"});
    // The order matters: fibresim runs on the tree that fibreprep made, and fibreanalyze reads the
    // finished run. The first failure ends the loop, as the later programs would only fail in
    // turn.
    for (const auto& [name, args] : {std::pair{"fibreprep", prep}, std::pair{"fibresim", sim},
                                     std::pair{"fibreanalyze", std::vector<std::string>{"out"}}}) {
        const ProgramRun run = run_in(dir, name, args);
        ASSERT_EQ(run.exit_status, 0) << name << ": " << run.err;
    }
}

// The paths of the inputs as the run recorded them, without their digests. They show which copy of
// a table was read, which the table's name alone would not.
std::vector<std::string> recorded_paths(const fs::path& record) {
    std::vector<std::string> paths;
    for (const auto& [path, digest] : mc::recorded_inputs(mc::read_run_record(record.string())))
        paths.push_back(path);
    return paths;
}

TEST(ModelData, AFibreRunsWhereOnlyItsOwnFilesAreAndRecordsWhereTheTablesCameFrom) {
    TempDir dir;
    copy_system(dir.path());
    prepare_run_and_analyse(dir.path());
    EXPECT_TRUE(fs::exists(dir.path() / "out/analysis/summary.tsv"));
    for (const std::string& table : kFibreTables) {
        // Shows that the table was read from the data directory in place and not copied next to
        // the run's files.
        EXPECT_FALSE(fs::exists(dir.path() / table)) << table;
        // Made canonical because the comparison is on the text of the path: a symbolic link or
        // ".." in the configured directory would make the same file look like another.
        const fs::path source = fs::canonical(testsupport::data_file(table));
        EXPECT_THAT(recorded_paths(dir.path() / "out/run.json"), ::testing::Contains(source))
            << table;
    }
}

TEST(ModelData, AMissingTableStopsWithOneLineSayingWhereItLookedAndHowToPointElsewhere) {
    TempDir dir, empty;
    copy_system(dir.path());
    const ProgramRun prep = run_in(dir.path(), "fibreprep", {"positions.dat", "linker.dat", "out"},
                                   {{mc::kDataVariable, empty.path().string()}});
    EXPECT_EQ(prep.exit_status, 1);
    // The full text is compared, so this also fixes that stderr has one line only and that the
    // message says how the directory was chosen, here by the variable.
    EXPECT_EQ(prep.err, "fibreprep: stif_qfm1_k_avg_miniorb.dat: no such model file in the "
                        "working directory nor in " + empty.path().string() +
                            " (named by CHROMATIN_MC_DATA); give the directory of the model "
                            "data with --data DIR or CHROMATIN_MC_DATA=DIR, or put the file in "
                            "the working directory\n");
    // The missing table is noticed before fibreprep writes its first output into the working
    // directory.
    EXPECT_FALSE(fs::exists(dir.path() / "conf_fiber.dat"));

    // Here the empty directory is given by --data, while run_in removes the variable. Both ways of
    // naming a directory must lead to an error that shows it.
    const ProgramRun chain = run_in(dir.path(), "chainsim", {"--data", empty.path().string()});
    EXPECT_EQ(chain.exit_status, 1);
    EXPECT_THAT(chain.err, HasSubstr("model file output_reordered.tab (looked in the working "
                                     "directory and " + empty.path().string()));
    EXPECT_EQ(std::count(chain.err.begin(), chain.err.end(), '\n'), 1) << chain.err;
}

TEST(ModelData, AContinuedRunReadsTheTablesItWasMadeWithAndRefusesOthers) {
    TempDir dir, data;
    copy_system(dir.path());
    // A data directory other than the default one, so that the recorded paths can tell whether the
    // continuation went back to it or fell back to the default.
    testsupport::copy_data_files(data.path(), kFibreTables);
    prepare_run_and_analyse(dir.path(), {"--data", data.path().string()});

    // Without --data the continuation reads the run's own directory again.
    const ProgramRun continued = run_in(dir.path(), "fibresim", {"--continue", "out", "1"});
    ASSERT_EQ(continued.exit_status, 0) << continued.err;
    EXPECT_THAT(recorded_paths(dir.path() / "out/run.json"),
                ::testing::Contains(data.file("seq_nucl_1kx5.dat")));

    // A table of the same name now in the working directory would win: refused.
    testsupport::copy_data_files(dir.path(), {"seq_nucl_1kx5.dat"});
    // Both copies come from copy_data_files, so the refusal turns on the path the table would be
    // read from and not on changed contents.
    const ProgramRun refused = run_in(dir.path(), "fibresim", {"--continue", "out", "1"});
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_EQ(refused.err, "fibresim: seq_nucl_1kx5.dat: the run read " +
                               data.file("seq_nucl_1kx5.dat") +
                               " but would now read seq_nucl_1kx5.dat; continue it with the "
                               "model data it was made with\n");
}

TEST(Install, AnInstalledPrefixRunsFromAnyDirectoryWithNoFileCopiedByHand) {
    TempDir prefix, dir;
    testsupport::ProgramOptions install;
    // The same as running "cmake --install" by hand on the build tree, with a temporary directory
    // as the prefix.
    install.args = {"--install", MC_BUILD_DIR, "--prefix", prefix.path().string()};
    const ProgramRun installed = testsupport::run_program(MC_CMAKE_COMMAND, install);
    ASSERT_EQ(installed.exit_status, 0) << installed.err;
    const fs::path share = prefix.path() / "share";
    for (const fs::path& file :
         {share / "chromatin-mc/stif_qfm1_k_avg_miniorb.dat",
          share / "chromatin-mc/structure/BaseGeo/BPflat.dat",
          share / "chromatin-mc/tools/plot_run.py", share / "chromatin-mc/workflow/Snakefile",
          share / "doc/chromatin-mc/README.md"})
        EXPECT_TRUE(fs::is_regular_file(file)) << file;
    // Either form of the help will do: the compressed manual page or the plain text.
    EXPECT_TRUE(fs::exists(share / "man/man1/fibresim.1.gz") ||
                fs::exists(share / "doc/chromatin-mc/help/fibresim.txt"));

    // A regular array of one's own, in a directory that holds nothing else.
    const std::string bin = (prefix.path() / "bin").string();
    // The programs are called by their full path in the prefix, from a directory that is empty at
    // first. Given a repeat length and a number of nucleosomes, fibreprep makes the positions.dat
    // and linker.dat that fibresim then reads.
    for (const auto& [name, args] :
         {std::pair{"fibreprep", std::vector<std::string>{"--nrl", "177", "--nucleosomes", "12",
                                                          "out"}},
          std::pair{"fibresim",
                    std::vector<std::string>{"positions.dat", "linker.dat", "1", "x", "out"}},
          std::pair{"fibreanalyze", std::vector<std::string>{"out"}}}) {
        const ProgramRun run = run_in(dir.path(), bin + "/" + name, args);
        ASSERT_EQ(run.exit_status, 0) << name << ": " << run.err;
    }
    EXPECT_TRUE(fs::exists(dir.path() / "out/analysis/summary.tsv"));
    // The recorded path lies below the prefix, so the installed program used the installed tables
    // and not those of the source tree.
    EXPECT_THAT(recorded_paths(dir.path() / "out/run.json"),
                ::testing::Contains((share / "chromatin-mc/seq_nucl_1kx5.dat").string()));

    // The structure data, below the installed data.
    testsupport::ProgramOptions rebuild;
    rebuild.cwd = dir.path();
    // With these variables unset, helixrebuild cannot be led to its structure data by the
    // environment and has to find it from where it is installed.
    rebuild.unset_env = {"VELMORA", mc::kDataVariable, "DISPLAY"};
    // The program asks its questions on stdin, and this text answers them one line at a time. The
    // answers must keep the order of the questions; gatc.pdb among them is the file checked below.
    rebuild.stdin_text = "1\n1\n2\n2\nGATC\n3\ngatc_seq.dat\ngatc.pdb\n1\nN\n";
    const ProgramRun helix = testsupport::run_program(bin + "/helixrebuild", rebuild);
    EXPECT_EQ(helix.exit_status, 0) << helix.err;
    EXPECT_TRUE(fs::is_regular_file(dir.path() / "gatc.pdb"));
}

}  // namespace
