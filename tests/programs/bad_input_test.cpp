// Inputs that cannot be simulated, given to fibresim, fibreprep and chainsim
// as a user would: every one stops within seconds with status 1 (2 for a
// start that overlaps), one line on standard error naming the file or
// argument and what is wrong, and no output file created or replaced, the
// earlier run record included.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "mc/base/tree_lock.hpp"
#include "mc/fibre/fibre_setup.hpp"
#include "tests/programs/chain_run.hpp"
#include "tests/support/fibre_fixture.hpp"
#include "tests/support/files.hpp"
#include "tests/support/process_state.hpp"
#include "tests/support/run_program.hpp"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testsupport::ProgramOptions;
using testsupport::ProgramRun;
using testsupport::read_file;
using testsupport::read_lines;
using testsupport::TempDir;
using testsupport::write_file;

enum class Program { fibresim, fibreprep, chainsim };

const char* name_of(Program p) {
    switch (p) {
        case Program::fibresim:
            return "fibresim";
        case Program::fibreprep:
            return "fibreprep";
        case Program::chainsim:
            return "chainsim";
    }
    return "";
}

// The tree holds an earlier run (prepare): the cases replace it.
const std::vector<std::string> kFibresimArgs{"--overwrite", "pos.dat", "seq.dat", "1", "x", "out"};
const std::vector<std::string> kFibreprepArgs{"--overwrite", "pos.dat", "seq.dat", "out"};

ProgramRun run(const fs::path& dir, Program program, const std::vector<std::string>& args) {
    ProgramOptions options;
    options.cwd = dir;
    options.args = args;
    options.env = {{"MC_SEED", "17"},
                   {"VELMORA", (testsupport::data_dir() / "structure").string()}};
    options.timeout_seconds = 30;
    return testsupport::run_program(name_of(program), options);
}

// What a program leaves as its results, with their contents: the output
// trees with their run records, and conf_fiber.dat for fibreprep. With
// `with_record` false, run.json is left out (a run that started and then
// failed records its failure there).
std::map<std::string, std::string> outputs(const fs::path& dir, Program program,
                                           bool with_record = true) {
    std::map<std::string, std::string> files;
    const auto add_tree = [&](const fs::path& root) {
        if (!fs::is_directory(root)) return;
        for (const auto& [path, text] : testsupport::read_tree(root)) {
            if (with_record || fs::path(path).filename() != "run.json")
                files[(root / path).string()] = text;
        }
    };
    if (program == Program::chainsim) {
        for (const char* d : {"output_tables_helpar", "output_dnaflex", "output_velmora"})
            add_tree(dir / d);
        if (with_record && fs::exists(dir / "run.json"))
            files["run.json"] = read_file(dir / "run.json");
    } else {
        add_tree(dir / "out");
        if (program == Program::fibreprep && fs::exists(dir / "conf_fiber.dat"))
            files["conf_fiber.dat"] = read_file(dir / "conf_fiber.dat");
    }
    // Hidden files beside the inputs would be temporaries left behind.
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename();
        if (name.front() == '.') files[name] = "(left behind)";
    }
    return files;
}

// A working directory prepared for the program, with results of an earlier
// run under the final names, and its record, so that a replaced file would
// show.
void prepare(const fs::path& dir, Program program) {
    if (program == Program::chainsim) {
        chaintest::prepare_run_dir(dir);
        write_file(dir / "run.json", "{\"program\": \"chainsim\", \"status\": \"complete\"}\n");
        write_file(dir / "output_tables_helpar/table_all_shif.dat", "earlier\n");
        write_file(dir / "output_dnaflex/output_coordinates_000000.dat", "earlier\n");
        write_file(dir / "output_velmora/structure_000000.pdb", "earlier\n");
        return;
    }
    testsupport::copy_data_files(dir, testsupport::kFibreDataFiles);
    write_file(dir / "pos.dat", testsupport::kTwoCorePositions);
    write_file(dir / "seq.dat", testsupport::two_core_linker());
    const ProgramRun prep = run(dir, Program::fibreprep, kFibreprepArgs);
    ASSERT_EQ(prep.exit_status, 0) << prep.err;
    // An earlier run's record lists its files: --overwrite removes them only
    // once every input of the new run has passed.
    write_file(dir / "out/output_tables_helpar/table_all_shif.dat", "earlier\n");
    write_file(dir / "out/output_pos/pos_000000.gro", "earlier\n");
    write_file(dir / "out/run.json",
               R"({"program": "fibresim", "inputs": [], "status": "complete", "files": )"
               R"(["output_tables_helpar/table_all_shif.dat", "output_pos/pos_000000.gro"]})"
               "\n");
}

// ---- ways to spoil an input ---------------------------------------------

using Spoil = std::function<void(const fs::path&)>;

Spoil write(std::string file, std::string text) {
    return [=](const fs::path& dir) { write_file(dir / file, text); };
}

// Value k (0-based) of line `line` (1-based) of a file set to `value`.
Spoil set_value(std::string file, int line, int k, std::string value) {
    return [=](const fs::path& dir) {
        std::vector<std::string> lines = read_lines(dir / file);
        std::istringstream in(lines.at(static_cast<std::size_t>(line - 1)));
        std::vector<std::string> words;
        for (std::string w; in >> w;) words.push_back(w);
        words.at(static_cast<std::size_t>(k)) = value;
        std::string joined;
        for (const auto& w : words) joined += (joined.empty() ? "" : " ") + w;
        lines[static_cast<std::size_t>(line - 1)] = joined;
        std::string text;
        for (const auto& l : lines) text += l + "\n";
        write_file(dir / file, text);
    };
}

// Every off-diagonal stiffness value of the first entry of a table set to
// -50: a matrix that is not positive definite (43 values per entry, the
// name first).
Spoil indefinite_first_matrix(std::string file) {
    return [=](const fs::path& dir) {
        std::istringstream in(read_file(dir / file));
        std::vector<std::string> words;
        for (std::string w; in >> w;) words.push_back(w);
        for (int a = 0; a < 6; ++a)
            for (int b = 0; b < 6; ++b)
                if (a != b) words[static_cast<std::size_t>(1 + 6 * a + b)] = "-50";
        std::string text;
        for (std::size_t i = 0; i < words.size(); ++i)
            text += words[i] + (i % 43 == 42 ? "\n" : " ");
        write_file(dir / file, text);
    };
}

// The name of table entry `entry` (0-based) replaced.
Spoil rename_entry(std::string file, int entry, std::string name) {
    return [=](const fs::path& dir) {
        std::istringstream in(read_file(dir / file));
        std::vector<std::string> words;
        for (std::string w; in >> w;) words.push_back(w);
        words.at(static_cast<std::size_t>(43 * entry)) = name;
        std::string text;
        for (std::size_t i = 0; i < words.size(); ++i)
            text += words[i] + (i % 43 == 42 ? "\n" : " ");
        write_file(dir / file, text);
    };
}

Spoil fifo(std::string file) {
    return [=](const fs::path& dir) {
        fs::remove(dir / file);
        ASSERT_EQ(mkfifo((dir / file).c_str(), 0644), 0);
    };
}

Spoil link_to(std::string file, std::string target) {
    return [=](const fs::path& dir) {
        fs::remove(dir / file);
        fs::create_symlink(target, dir / file);
    };
}

// A file of `bytes` bytes (sparse: nothing is written).
Spoil huge(std::string file, std::uintmax_t bytes) {
    return [=](const fs::path& dir) { fs::resize_file(dir / file, bytes); };
}

// `count` nucleosomes 20 linker base pairs apart on a random linker (the
// cores clash); conf_fiber.dat at the equilibrium of the new system, as an
// ordinary text file.
Spoil crowded(int count) {
    return [=](const fs::path& dir) {
        testsupport::write_crowded_fibre(dir, count);
        const fs::path prep = dir / "prep";
        fs::create_directories(prep);
        testsupport::copy_data_files(prep, testsupport::kFibreDataFiles);
        for (const char* f : {"seq.dat", "pos.dat"}) fs::copy_file(dir / f, prep / f);
        ASSERT_EQ(run(prep, Program::fibreprep, kFibreprepArgs).exit_status, 2);
        fs::copy_file(prep / "conf_fiber.dat", dir / "conf_fiber.dat",
                      fs::copy_options::overwrite_existing);
        fs::remove_all(prep);
    };
}

struct Case {
    const char* name;
    Program program;
    Spoil spoil;
    std::vector<std::string> args;
    int status;
    std::string message;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

const char* const kTetra = "stif_qfm1_k_avg_miniorb.dat";
const char* const kDi = "stif_qfm1_di_k_avg_miniorb.dat";
const std::vector<std::string> kNoArgs{};

std::vector<Case> cases() {
    return {
        // Step parameters out of range, in every file that holds them.
        {"fibresim_rise_1e200", Program::fibresim, set_value("conf_fiber.dat", 3, 2, "1e200"),
         kFibresimArgs, 1,
         "conf_fiber.dat:3: expected rise of step 3 within 0 to 10 A but found 1e+200"},
        {"fibresim_twist_beyond_180", Program::fibresim,
         set_value("conf_fiber.dat", 1, 5, "-180.5"), kFibresimArgs, 1,
         "conf_fiber.dat:1: expected twist of step 1 within -180 to 180 degrees but found -180.5"},
        {"chainsim_slide_1e5", Program::chainsim, set_value("conf.dat", 2, 1, "1e5"), kNoArgs, 1,
         "conf.dat:2: expected slide of step 2 within -10 to 10 A but found 100000"},
        {"table_equilibrium_roll", Program::fibresim, set_value(kTetra, 8, 4, "95"), kFibresimArgs,
         1,
         std::string(kTetra) +
             ":8: expected roll (equilibrium) of entry 1 of 256 (AAAA) within -90 to 90 degrees "
             "but found 95"},
        {"core_tilt", Program::fibresim, set_value("conf_nucl_merge_plex_curves.dat", 2, 3, "400"),
         kFibresimArgs, 1,
         "conf_nucl_merge_plex_curves.dat:2: expected tilt of core step 1 within -90 to 90 "
         "degrees but found 400"},
        // Stiffness matrices.
        {"fibresim_not_positive_definite", Program::fibresim, indefinite_first_matrix(kTetra),
         kFibresimArgs, 1,
         std::string(kTetra) +
             ":1: the stiffness matrix of entry 1 of 256 (AAAA) is not positive definite"},
        {"chainsim_not_positive_definite", Program::chainsim,
         indefinite_first_matrix("stif_qfm0_dimer.dat"), kNoArgs, 1,
         "stif_qfm0_dimer.dat:1: the stiffness matrix of entry 1 of 16 (AA) is not positive "
         "definite"},
        {"asymmetric", Program::fibresim, set_value(kDi, 2, 3, "-0.2"), kFibresimArgs, 1,
         std::string(kDi) +
             ":2: the stiffness matrix of entry 1 of 16 (AA) is not symmetric: K[0][3] = -0.2 "
             "but K[3][0] = -0.103471"},
        {"infinite_starting_energy", Program::fibresim,
         [](const fs::path& dir) {
             // K[0][0] = 1e307 in every dinucleotide entry and a shift of 9 A
             // on the first step, whose end step is looked up there.
             for (int e = 0; e < 16; ++e) set_value(kDi, 8 * e + 2, 0, "1e307")(dir);
             set_value("conf_fiber.dat", 1, 0, "9")(dir);
         },
         kFibresimArgs, 1,
         "conf_fiber.dat: expected a finite starting elastic energy (check the stiffness "
         "tables) but found inf kcal/mol"},
        // Entry names.
        {"duplicate_entry", Program::fibresim, rename_entry(kTetra, 1, "AAAA"), kFibresimArgs, 1,
         std::string(kTetra) +
             ":2: expected every step name once but found 'AAAA' again (first at line 1)"},
        {"name_xyzw", Program::fibresim, rename_entry(kTetra, 3, "XYZW"), kFibresimArgs, 1,
         std::string(kTetra) + ":4: expected a step name of 4 letters A, C, G, T for entry 4 of "
                               "256 (XYZW) but found 'XYZW'"},
        {"name_aax", Program::chainsim, rename_entry("stif_qfm0_dimer.dat", 0, "AAX"), kNoArgs, 1,
         "stif_qfm0_dimer.dat:1: expected a step name of 2 letters A, C, G, T for entry 1 of 16 "
         "(AAX) but found 'AAX'"},
        // Positions.
        {"fractional_position", Program::fibresim, write("pos.dat", "10 20.7\n"), kFibresimArgs, 1,
         "pos.dat:1: expected nucleosome position 2 as a whole number but found '20.7'"},
        {"fibreprep_fractional_position", Program::fibreprep, write("pos.dat", "10.5 180\n"),
         kFibreprepArgs, 1,
         "pos.dat:1: expected nucleosome position 1 as a whole number but found '10.5'"},
        // Files that are no text files.
        {"positions_fifo", Program::fibresim, fifo("pos.dat"), kFibresimArgs, 1,
         "pos.dat: expected a regular file but found a FIFO"},
        {"sequence_dev_zero", Program::fibreprep, link_to("seq.dat", "/dev/zero"), kFibreprepArgs,
         1, "seq.dat: expected a regular file but found a character device"},
        {"sequence_directory", Program::fibresim,
         [](const fs::path& dir) {
             fs::remove(dir / "seq.dat");
             fs::create_directory(dir / "seq.dat");
         },
         kFibresimArgs, 1, "seq.dat: expected a regular file but found a directory"},
        {"table_over_100_MB", Program::fibresim, huge(kDi, 101u << 20), kFibresimArgs, 1,
         std::string(kDi) + ": expected an input file of at most 100 MB but found 105906176 bytes"},
        {"chainsim_fifo", Program::chainsim, fifo("conf.dat"), kNoArgs, 1,
         "chainsim: conf.dat: expected a regular file but found a FIFO"},
        {"chainsim_sequence_dev_zero", Program::chainsim, link_to("my_seq_56mer.dat", "/dev/zero"),
         kNoArgs, 1,
         "chainsim: my_seq_56mer.dat: expected a regular file but found a character device"},
        // A start that overlaps.
        {"overlapping_start_50", Program::fibresim, crowded(50), kFibresimArgs, 2,
         "the starting fibre (conf_fiber.dat) has 72 overlaps; fibreprep lists them"},
        {"overlapping_start_200", Program::fibresim, crowded(200), kFibresimArgs, 2,
         "the starting fibre (conf_fiber.dat) has 114 overlaps; fibreprep lists them"},
        // fibreprep keeps conf_fiber.dat when it cannot create the output tree.
        {"fibreprep_output_is_a_file",
         Program::fibreprep,
         [](const fs::path& dir) { write_file(dir / "elsewhere", "a file\n"); },
         {"pos.dat", "seq.dat", "elsewhere"},
         1,
         "elsewhere/output_tables_helpar: cannot create "
         "directory"},
    };
}

class BadInput : public ::testing::TestWithParam<Case> {};

TEST_P(BadInput, StopsAtOnceWithOneLineAndLeavesTheOutputs) {
    const Case& c = GetParam();
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(prepare(dir.path(), c.program));
    ASSERT_NO_FATAL_FAILURE(c.spoil(dir.path()));
    const auto before = outputs(dir.path(), c.program);

    const auto start = std::chrono::steady_clock::now();
    const ProgramRun r = run(dir.path(), c.program, c.args);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    EXPECT_EQ(r.exit_status, c.status) << r.err;
    EXPECT_LT(seconds, 5.0);
    EXPECT_THAT(r.err, StartsWith(std::string(name_of(c.program)) + ": "));
    EXPECT_THAT(r.err, HasSubstr(c.message));
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_THAT(r.out, ::testing::Not(HasSubstr("psi 0")));
    EXPECT_EQ(outputs(dir.path(), c.program), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadInput, ::testing::ValuesIn(cases()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// fibreprep replaces conf_fiber.dat once its checks have passed, also when
// the start then overlaps (status 2).
TEST(FibreprepStart, OverlappingStartStillReplacesTheParameters) {
    TempDir dir;
    testsupport::prepare_fibre_dir(dir, "10 34\n");
    write_file(dir.path() / "conf_fiber.dat", "earlier\n");
    const ProgramRun r = run(dir.path(), Program::fibreprep, kFibreprepArgs);
    EXPECT_EQ(r.exit_status, 2) << r.err;
    EXPECT_EQ(read_lines(dir.path() / "conf_fiber.dat").size(), 202u);
}

// chainsim writes nothing it would have to take back: a disk that fills up
// while the structure is written leaves every output as it was.
TEST(ChainsimOutputs, AFailedStructureLeavesNoOutput) {
    TempDir dir;
    prepare(dir.path(), Program::chainsim);
    const auto before = outputs(dir.path(), Program::chainsim, false);
    ProgramRun r;
    {
        const testsupport::FileSizeLimit full_disk(16 * 1024);
        r = run(dir.path(), Program::chainsim, kNoArgs);
    }
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_THAT(r.err, HasSubstr("output_velmora/structure_000000.pdb"));
    EXPECT_EQ(outputs(dir.path(), Program::chainsim, false), before);
}

}  // namespace

// A close-out that fails (a disk that fills up while the final frames are
// written) leaves none of the close-out's files: no tree that looks complete.
TEST(FibresimOutputs, AFailedCloseOutLeavesNoneOfItsFiles) {
    TempDir dir;
    prepare(dir.path(), Program::fibresim);
    fs::remove(dir.path() / "out/output_tables_helpar/table_all_shif.dat");
    fs::remove(dir.path() / "out/output_pos/pos_000000.gro");
    ProgramRun r;
    {
        // No iteration: the close-out writes the start. Its base-pair
        // positions and frames (below 30 kB) fit, its GRO file (some 34 kB),
        // written after them, does not.
        const testsupport::FileSizeLimit full_disk(32 * 1024);
        r = run(dir.path(), Program::fibresim, {"pos.dat", "seq.dat", "0", "x", "out"});
    }
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_THAT(r.err, HasSubstr("out/output_pos/pos_000000.gro: cannot write file: File too "
                                 "large"));
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    const nlohmann::json record = nlohmann::json::parse(read_file(dir.path() / "out/run.json"));
    EXPECT_EQ(record["status"], "failed");
    EXPECT_EQ("fibresim: " + record["message"].get<std::string>() + "\n", r.err);
    for (const char* f : {"output_cart/cart_000000.xyz", "output_triad/triad_000000.dat",
                          "output_pos/pos_000000.gro", "output_tables_helpar/table_all_shif.dat",
                          "output_velmora/energies_000000.dat"}) {
        EXPECT_FALSE(fs::exists(dir.path() / "out" / f)) << f;
    }
    for (const auto& [path, text] : testsupport::read_tree(dir.path() / "out")) {
        if (path == mc::kTreeLockName) continue;  // the tree's lock, not an output
        EXPECT_NE(fs::path(path).filename().string().front(), '.') << path;
    }
}

// Standard output that is not a terminal is line-buffered: the log of a
// killed run holds every line printed so far (the set-up and the first
// progress line), and no snapshot is left half-written under its name. The
// kill comes once the log shows the cycle under way and it is writing
// snapshots, however slow the host.
TEST(FibresimOutputs, TheLogOfAKilledRunHoldsItsLines) {
    TempDir dir;
    prepare(dir.path(), Program::fibresim);
    ProgramOptions options;
    options.cwd = dir.path();
    options.args = {"--overwrite", "pos.dat", "seq.dat", "100000", "x", "out"};
    options.env = {{"MC_SEED", "17"}};
    const fs::path log = dir.path() / "fibresim.out";
    testsupport::StartedProgram run("fibresim", options, log, dir.path() / "fibresim.err");
    const auto printed = [&] {
        const std::string text = fs::exists(log) ? read_file(log) : "";
        return text.find("psi 0 start_sim 1\n") != std::string::npos;
    };
    const fs::path second = dir.path() / "out/output_pos/pos_000000_000001.gro";
    ASSERT_TRUE(testsupport::wait_until([&] { return printed() && fs::exists(second); }, 120))
        << "the log: " << (fs::exists(log) ? read_file(log) : "none");
    run.signal(SIGKILL);
    ASSERT_EQ(run.wait(60), 128 + SIGKILL) << "the run ended before it was killed";
    const std::string out = read_file(log);
    EXPECT_THAT(out, HasSubstr("itot_mc 202\n"));
    EXPECT_THAT(out, HasSubstr("psi 0 start_sim 1\n"));
    for (const auto& [path, text] : testsupport::read_tree(dir.path() / "out/output_pos")) {
        if (path.front() == '.') continue;  // a temporary the kill left behind
        if (path.ends_with(".xtc")) continue;  // the binary trajectory, cut back on continuation
        EXPECT_EQ(text.back(), '\n') << path;
    }
}
