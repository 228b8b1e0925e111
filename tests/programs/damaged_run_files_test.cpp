// What a continuation and fibreanalyze read of a run's tree cannot fool
// them: a run record or checkpoint that is a FIFO or a device, that is not
// JSON, or whose values have the wrong type or are missing; a checkpoint
// whose values do not fit the fibre, the run or one another; journals and a
// trajectory that are links, hold moves of no step of the fibre or would be
// cut inside a frame. Each stops them within seconds with one line naming
// the file (and the key), and nothing in the tree changes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/engine_runs.hpp"
#include "tests/support/fibre_fixture.hpp"
#include "tests/support/files.hpp"
#include "tests/support/run_program.hpp"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testsupport::ProgramOptions;
using testsupport::ProgramRun;
using testsupport::TempDir;

// The programs run with the given directory as their working directory, so relative names such as
// RecordFifo come back in the messages just as the test passed them. The fixed MC_SEED makes the
// run repeatable, and the counts written into the expected messages rest on that.
ProgramRun run_in(const fs::path& dir, const std::string& program, std::vector<std::string> args) {
    ProgramOptions options;
    options.args = std::move(args);
    options.cwd = dir;
    options.env = {{"MC_SEED", "23"}};
    options.timeout_seconds = 20;  // a read that blocks is killed, and fails the case
    return testsupport::run_program(program, options);
}

// Rewrites a JSON file of the tree with a change.
void edit_json(const fs::path& path, const std::function<void(nlohmann::json&)>& change) {
    // parse throws on text that is not JSON, so this edit needs an intact file. The library writes
    // doubles with enough digits to read back the same value, so rewriting the file alters nothing
    // but what `change` touches, and the energy checks see only the intended damage.
    nlohmann::json j = nlohmann::json::parse(testsupport::read_file(path));
    change(j);
    testsupport::write_file(path, j.dump(2) + "\n");
}

// The old file has to go first because mkfifo refuses a path that exists. Nobody opens the FIFO
// for writing, so a program that simply opened it to read would hang until the timeout of run_in.
// A failed ASSERT here leaves only this helper; the test body goes on.
void replace_by_fifo(const fs::path& path) {
    fs::remove(path);
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
}

// remove takes away the file at `path` itself, and create_symlink names the target first and the
// new link second. The target is not opened, so /dev/zero serves as well as a regular file.
void replace_by_link(const fs::path& path, const fs::path& target) {
    fs::remove(path);
    fs::create_symlink(target, path);
}

// A file outside the tree, for links to point at.
fs::path outside_file(const fs::path& file_in_tree) {
    // Climbs from the file to the first directory that holds pos.dat. For
    // <dir>/JournalLinkOutside/checkpoint/accepted.journal it passes checkpoint and the copy of
    // the run and stops at <dir>, giving <dir>/outside.dat. The loop ends at the root, or at an
    // empty path if the name was relative.
    for (fs::path p = file_in_tree.parent_path(); !p.empty() && p != p.root_path();
         p = p.parent_path())
        if (fs::exists(p / "pos.dat")) return p / "outside.dat";
    // No directory with pos.dat was found. An empty path is no usable link target.
    return {};
}

// Has the signature of Damage::apply, which is handed nothing but the damaged file's path; the
// target is therefore worked out from that path.
void replace_by_outside_link(const fs::path& path) {
    replace_by_link(path, outside_file(path));
}

// Overwrites the bytes of a binary file at `offset` with those of `value`.
template <class T>
void patch(const fs::path& path, std::size_t offset, const T& value) {
    // The offset is in bytes and the value's type sets how many change, so it must match the
    // journal's entries. In a journal of ints, 5 * sizeof(int) is entry 5. The energy rows are
    // eight doubles long, so 8 * sizeof(double) is the move of row 1 and 9 * sizeof(double) its
    // accepted count. The file keeps its length, which leaves the checks on length satisfied.
    std::string bytes = testsupport::read_file(path);
    // Without this bound memcpy would write past the string. When it fails, the file stays
    // undamaged and the failure is recorded.
    ASSERT_LE(offset + sizeof(T), bytes.size()) << path;
    std::memcpy(bytes.data() + offset, &value, sizeof(T));
    testsupport::write_file(path, bytes);
}

// A change of the checkpoint, which also sees the checkpoint as it was.
std::function<void(const fs::path&)> checkpoint_edit(
    const std::function<void(nlohmann::json&)>& change) {
    // `change` is captured by copy because the returned function is kept in a Damage and called
    // long after the argument is gone.
    return [change](const fs::path& p) { edit_json(p, change); };
}

// One damage done to a copy of a finished run, and the line it must give.
struct Damage {
    // Serves three ends: the directory of the case's copy, the start of the path in the expected
    // message and the suffix of the test's name. It must therefore be unique and made of letters
    // and digits.
    const char* name;
    const char* file;  ///< relative to the output directory
    // Called with the full path of `file` inside the copy, before any program reads that copy.
    std::function<void(const fs::path&)> apply;
    const char* message;  ///< part of the one line of fibresim --continue, which names the file
    bool analysis_refused = false;  ///< fibreanalyze stops on it too (with the same line)
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it a case
// would be shown as the raw bytes of the struct.
void PrintTo(const Damage& d, std::ostream* os) {
    *os << d.name;
}

// The list is built when the tests are registered, before SetUpTestSuite has made a run, so an
// entry can only describe its damage and leave the work to `apply`. The numbers in the messages (3
// snapshots, 3000 iterations, steps 0 to 348) belong to that one run and change with its seed,
// length or fibre.
std::vector<Damage> damages() {
    const auto set = [](const char* key, nlohmann::json value) {
        // The outer lambda copies `value` because it outlives this call; `key` may stay a pointer
        // since it is given string literals. The inner one can capture by reference, as edit_json
        // calls it at once.
        return [key, value](const fs::path& p) { edit_json(p, [&](auto& j) { j[key] = value; }); };
    };
    const auto erase = [](const char* key) {
        // Takes the key out altogether, which must be reported as missing and not as a value of
        // the wrong type.
        return [key](const fs::path& p) { edit_json(p, [&](auto& j) { j.erase(key); }); };
    };
    return {
        {"RecordFifo", "run.json", replace_by_fifo,
         "run.json: expected a regular file but found a FIFO", true},
        {"RecordDevZero", "run.json", [](const fs::path& p) { replace_by_link(p, "/dev/zero"); },
         "run.json: expected a regular file but found a character device", true},
        {"RecordNotJson", "run.json",
         [](const fs::path& p) { testsupport::write_file(p, "{\"program\": "); },
         "run.json: not a run record (not JSON)", true},
        {"WorkingDirectoryNumber", "run.json", set("working_directory", 5),
         "run.json: working_directory: expected a string but found '5'", true},
        {"WorkingDirectoryMissing", "run.json", erase("working_directory"),
         "run.json: working_directory: missing", false},
        {"InputWithoutDigest", "run.json",
         [](const fs::path& p) { edit_json(p, [](auto& j) { j["inputs"][1].erase("sha256"); }); },
         "run.json: inputs[1]: sha256: missing", true},
        {"SeedText", "run.json", set("seed", "x"),
         "run.json: seed: expected a whole number from 0 to 4294967295 but found '\"x\"'", true},
        {"SeedMissing", "run.json", erase("seed"), "run.json: seed: missing", false},
        {"IterationsNegative", "run.json", set("iterations_done", -3),
         "run.json: iterations_done: expected a whole number of 0 or more but found '-3'", true},
        {"ContinuationsNumber", "run.json", set("continuations", 7),
         "run.json: continuations: expected an array but found '7'", true},
        {"ModelText", "run.json", set("model", "salty"),
         "run.json: model: expected a JSON object or null but found '\"salty\"'", true},
        {"CheckpointFifo", "checkpoint/checkpoint.json", replace_by_fifo,
         "checkpoint/checkpoint.json: expected a regular file but found a FIFO", false},
        {"CheckpointDevZero", "checkpoint/checkpoint.json",
         [](const fs::path& p) { replace_by_link(p, "/dev/zero"); },
         "checkpoint/checkpoint.json: expected a regular file but found a character device", false},
        {"JournalLinkOutside", "checkpoint/accepted.journal", replace_by_outside_link,
         "checkpoint/accepted.journal: expected a regular file but found a symbolic link", false},
        {"JournalFifo", "checkpoint/every_move.journal", replace_by_fifo,
         "checkpoint/every_move.journal: expected a regular file but found a FIFO", false},
        {"TrajectoryLinkOutside", "output_pos/traj_000000.xtc", replace_by_outside_link,
         "output_pos/traj_000000.xtc: expected a regular file but found a symbolic link", false},

        // The checkpoint's values of the wrong kind or missing.
        {"CheckpointNotAnObject", "checkpoint/checkpoint.json",
         [](const fs::path& p) { testsupport::write_file(p, "[1, 2]\n"); },
         "checkpoint/checkpoint.json: not a checkpoint of this program (not a JSON object)"},
        {"FormatMissing", "checkpoint/checkpoint.json",
         checkpoint_edit([](auto& j) { j.erase("format"); }),
         "checkpoint/checkpoint.json: format: missing"},
        {"PsiText", "checkpoint/checkpoint.json", checkpoint_edit([](auto& j) { j["psi"] = "x"; }),
         "checkpoint/checkpoint.json: psi: expected a whole number of 0 or more but found '\"x\"'"},
        {"SnapshotsNegative", "checkpoint/checkpoint.json",
         checkpoint_edit([](auto& j) { j["snapshots"] = -2; }),
         "checkpoint/checkpoint.json: snapshots: expected a whole number of 0 or more but found "
         "'-2'"},
        {"RepeatsFraction", "checkpoint/checkpoint.json",
         checkpoint_edit([](auto& j) { j["repeats"] = 0.5; }),
         "checkpoint/checkpoint.json: repeats: expected a whole number from 0 to 10000 but found "
         "'0.5'"},
        {"ParameterText", "checkpoint/checkpoint.json",
         checkpoint_edit([](auto& j) { j["helpars_mc"][3] = "a"; }),
         "checkpoint/checkpoint.json: helpars_mc[3]: expected a finite number but found '\"a\"'"},
        {"GeneratorShort", "checkpoint/checkpoint.json", checkpoint_edit([](auto& j) {
             // Two whole numbers in place of 32: the type of the value is right, so it is the
             // length that must be refused.
             j["generator"] = {1, 2};
         }),
         "checkpoint/checkpoint.json: generator: expected 32 words but found '[1,2]'"},
        {"AnyTrialNumber", "checkpoint/checkpoint.json",
         checkpoint_edit([](auto& j) { j["any_trial"] = 1; }),
         "checkpoint/checkpoint.json: any_trial: expected true or false but found '1'"},

        // Values that do not fit the fibre, the run or one another.
        {"SnapshotsBeyondTheEnergyRows", "checkpoint/checkpoint.json", checkpoint_edit([](auto& j) {
             // Gives 3 + 5 = 8 snapshots against the 3 energy rows left as they were. In these
             // lambdas `j` has a deduced type, so the compiler needs the word `template` to read
             // get<int> as a template call.
             j["snapshots"] = j["energy_rows"].template get<int>() + 5;
         }),
         "checkpoint/checkpoint.json: energy_rows 3: not one row per snapshot (snapshots 8) (the "
         "checkpoint does not fit this run)"},
        {"SnapshotsBeyondTheAcceptedMoves", "checkpoint/checkpoint.json",
         checkpoint_edit([](auto& j) {
             // Both counts go from 3 to 4 together. Raising snapshots alone would be stopped by
             // the check of one row per snapshot, and the comparison with the accepted moves would
             // not be reached.
             j["snapshots"] = j["snapshots"].template get<int>() + 1;
             j["energy_rows"] = j["snapshots"];
         }),
         "checkpoint/checkpoint.json: snapshots 4: more than the accepted moves allow ("},
        {"PlannedNotWholeThousands", "checkpoint/checkpoint.json",
         checkpoint_edit([](auto& j) { j["planned_iterations"] = 3500; }),
         "checkpoint/checkpoint.json: planned_iterations 3500: not whole thousands of iterations "
         "(the checkpoint does not fit this run)"},
        {"PsiBeyondTheRun", "checkpoint/checkpoint.json",
         checkpoint_edit([](auto& j) { j["psi"] = 3001; }),
         "checkpoint/checkpoint.json: psi 3001: beyond the 3000 iterations of the run (the "
         "checkpoint does not fit this run)"},
        {"EveryMoveShort", "checkpoint/checkpoint.json",
         checkpoint_edit([](auto& j) { j["every_move"] = j["psi"].template get<int>() - 1; }),
         ": not one entry per move made (psi"},
        {"AcceptedBeyondOverlapFree", "checkpoint/checkpoint.json", checkpoint_edit([](auto& j) {
             // One more than the overlap-free moves is the smallest count that breaks the rule
             // that accepted moves are a subset of them.
             j["accepted"] = j["overlap_free"].template get<int>() + 1;
         }),
         ": more than the overlap-free moves ("},
        {"ARepeatLateInTheRun", "checkpoint/checkpoint.json",
         checkpoint_edit([](auto& j) { j["start_sim"] = 2; }),
         ": a pre-start move repeated at psi"},
        {"TrialElasticOff", "checkpoint/checkpoint.json", checkpoint_edit([](auto& j) {
             // Moves the stored energy off while the parameters stay as saved, so the two no
             // longer describe one state.
             j["trial_elastic"] = j["trial_elastic"].template get<double>() + 1;
         }),
         ": not the elastic energy of the accepted state ("},
        {"GeneratorOfZeros", "checkpoint/checkpoint.json", checkpoint_edit([](auto& j) {
             // Word 0 is kept and the array still has 32 whole numbers, so the length check that
             // stops GeneratorShort passes and the contents themselves have to be judged.
             for (int w = 1; w < 32; ++w) j["generator"][w] = 0;
         }),
         "checkpoint/checkpoint.json: generator: not a saved state of the random generator (the "
         "checkpoint does not fit this run)"},
        {"FlexibleStepsOfAnotherFibre", "checkpoint/checkpoint.json",
         checkpoint_edit([](auto& j) { j["itot_mc"] = j["itot_mc"].template get<int>() + 1; }),
         "flexible steps (the checkpoint does not fit this run)"},
        {"RiseOfAMillionAngstrom", "checkpoint/checkpoint.json", checkpoint_edit([](auto& j) {
             // The parameters lie in one flat array in blocks of itot_mc values, so 2 * itot_mc +
             // 17 is value 17 of the third block; with 349 flexible steps that is index 715. The
             // number is finite, so it passes the type check and is caught by the energy it leads
             // to.
             j["helpars_mc"][2 * j["itot_mc"].template get<int>() + 17] = 1e6;
         }),
         ": an elastic energy of "},
        {"RiseMovedWithoutItsEnergy", "checkpoint/checkpoint.json", checkpoint_edit([](auto& j) {
             // `rise` is a reference into the document, so the assignment changes the checkpoint
             // itself. A shift of 0.5 is small enough to look plausible; what gives it away is
             // that the stored elastic energy was not changed with it.
             auto& rise = j["helpars_mc"][2 * j["itot_mc"].template get<int>() + 17];
             rise = rise.template get<double>() + 0.5;
         }),
         ": its parameters give the elastic energy "},
        {"PositionsOfAnotherFile", "checkpoint/checkpoint.json",
         checkpoint_edit([](auto& j) { j["positions"] = "seq.dat"; }),
         "checkpoint/checkpoint.json: positions: 'seq.dat', but the run read 'pos.dat'"},
        {"TrajectoryBytesInsideAFrame", "checkpoint/checkpoint.json", checkpoint_edit([](auto& j) {
             // A frame of 2114 atoms is far longer than 100 bytes, so the shortened length ends
             // within the last frame and not on a frame's boundary.
             j["trajectory_bytes"] = j["trajectory_bytes"].template get<std::int64_t>() - 100;
         }),
         " atoms ending there (the checkpoint does not fit this run)"},
        {"TrajectoryFramesOff", "checkpoint/checkpoint.json", checkpoint_edit([](auto& j) {
             // The byte count still covers three frames while the checkpoint now claims two, so
             // the length ends on a boundary and only the number of frames disagrees.
             j["trajectory_frames"] = j["trajectory_frames"].template get<std::int64_t>() - 1;
         }),
         "traj_000000.xtc holds 3 frames there (the checkpoint does not fit this run)"},

        // Journals that do not hold what the checkpoint counts.
        {"MoveOfNoStep", "checkpoint/accepted.journal",
         [](const fs::path& p) { patch(p, 5 * sizeof(int), 2147483647); },
         "checkpoint/accepted.journal: entry 5 is the move of step 2147483647, not a flexible "
         "step of this fibre (0 to 348) (the checkpoint does not fit this run)"},
        {"NegativeMove", "checkpoint/every_move.journal",
         [](const fs::path& p) { patch(p, 0, -1); },
         "checkpoint/every_move.journal: entry 0 is the move of step -1"},
        {"JournalCutShort", "checkpoint/overlap_free.journal",
         [](const fs::path& p) { fs::resize_file(p, fs::file_size(p) / 2); },
         "checkpoint/overlap_free.journal: shorter than the checkpoint records ("},
        {"EnergyRowOfAMoveNotMade", "checkpoint/energy_rows.journal",
         [](const fs::path& p) { patch(p, 8 * sizeof(double), 1e9); },
         "checkpoint/energy_rows.journal: row 1 (move 1e+09, accepted 1000): not a row of this "
         "run's snapshots (the checkpoint does not fit this run)"},
        {"EnergyRowBetweenSnapshots", "checkpoint/energy_rows.journal",
         [](const fs::path& p) { patch(p, 9 * sizeof(double), 999.0); },
         ", accepted 999): not a row of this run's snapshots"},
    };
}

// One finished run of the example (3000 iterations: three snapshots and a
// trajectory of three frames), copied for each case.
class DamagedRunFiles : public ::testing::TestWithParam<Damage> {
  protected:
    // Runs once before the cases: fibreprep lays out the tree, then fibresim fills it with a run
    // of 3 thousand iterations. The result in "run" is left alone from then on, since the cases
    // damage copies of it.
    static void SetUpTestSuite() {
        dir_ = std::make_unique<TempDir>();
        const testsupport::FibreCase example = testsupport::example12_case();
        testsupport::prepare_fibre_dir(*dir_, example.positions, example.sequence);
        ASSERT_EQ(run_in(dir_->path(), "fibreprep", {"pos.dat", "seq.dat", "run"}).exit_status, 0);
        const ProgramRun run =
            run_in(dir_->path(), "fibresim", {"pos.dat", "seq.dat", "3", "x", "run"});
        ASSERT_EQ(run.exit_status, 0) << run.err;
        // Lies beside the copies, not inside them. A program that followed a link out of the tree
        // and wrote or cut the file there would change this text, which the cases compare at their
        // end.
        testsupport::write_file(dir_->path() / "outside.dat", kOutside);
    }
    static void TearDownTestSuite() { dir_.reset(); }

    // A copy of the run, named after the case, beside it.
    fs::path copy_of_run(const std::string& name) {
        // The name must be new, because fs::copy without an overwrite option throws on files that
        // are already there. Being beside the original, the copy is reached from the same working
        // directory, where pos.dat and seq.dat still are.
        const fs::path copy = dir_->path() / name;
        fs::copy(dir_->path() / "run", copy, fs::copy_options::recursive);
        return copy;
    }

    // Static because GoogleTest makes a new fixture object for each test, while the run has to be
    // shared by all of them.
    static std::unique_ptr<TempDir> dir_;
    static constexpr const char* kOutside = "a file of the user's, outside the tree\n";
};

std::unique_ptr<TempDir> DamagedRunFiles::dir_;

TEST_P(DamagedRunFiles, StopInOrderWithOneLineAndLeaveTheTreeAsItWas) {
    const Damage& d = GetParam();
    const fs::path root = copy_of_run(d.name);
    d.apply(root / d.file);
    // Taken after the damage, so that the comparison shows what the programs changed and not what
    // the case did itself.
    const auto before = testsupport::read_tree(root);

    const auto started = std::chrono::steady_clock::now();
    const ProgramRun continued = run_in(dir_->path(), "fibresim", {"--continue", d.name, "1"});
    // Status 1 is the program's own orderly stop; a crash, or a kill at the timeout, must not pass
    // for it.
    EXPECT_EQ(continued.exit_status, 1) << continued.err;
    EXPECT_THAT(continued.err, HasSubstr("fibresim: " + std::string(d.name) + "/" + d.file + ": "));
    EXPECT_THAT(continued.err, HasSubstr(d.message));
    // A single newline means one line in all: no second message, and no warning before the stop.
    EXPECT_EQ(std::count(continued.err.begin(), continued.err.end(), '\n'), 1) << continued.err;
    // Compared inside EXPECT_TRUE because a failing EXPECT_EQ would print the contents of both
    // trees, binary files included.
    EXPECT_TRUE(testsupport::read_tree(root) == before);

    // The analysis works on the same damaged copy, which the comparison above has just shown to be
    // unchanged. Where the flag is false nothing is claimed about fibreanalyze; it is simply not
    // run.
    if (d.analysis_refused) {
        const ProgramRun analysed = run_in(dir_->path(), "fibreanalyze", {d.name});
        EXPECT_EQ(analysed.exit_status, 1) << analysed.err;
        EXPECT_THAT(analysed.err,
                    HasSubstr("fibreanalyze: " + std::string(d.name) + "/" + d.file + ": "));
        EXPECT_THAT(analysed.err, HasSubstr(d.message));
        EXPECT_EQ(std::count(analysed.err.begin(), analysed.err.end(), '\n'), 1) << analysed.err;
        EXPECT_TRUE(testsupport::read_tree(root) == before);
    }
    // Covers both programs together and lies under the 20 seconds of one timeout, so even a single
    // read that blocks until it is killed fails here too.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
    EXPECT_EQ(testsupport::read_file(dir_->path() / "outside.dat"), kOutside);
}

// The last argument turns the case's name into the test's suffix, so a failure reads as
// StopInOrderWithOneLineAndLeaveTheTreeAsItWas/RecordFifo and not as an index.
INSTANTIATE_TEST_SUITE_P(Cases, DamagedRunFiles, ::testing::ValuesIn(damages()),
                         [](const auto& damage) { return std::string(damage.param.name); });

// A run with compact outputs keeps its snapshots in the trajectory alone,
// which fibreanalyze decodes: a damaged frame stops it with one line naming
// the frame, a FIFO in its place with one line naming the file, and it
// writes nothing; a checkpoint that counts fewer frames than snapshots
// stops a continuation the same way.
TEST(DamagedTrajectory, OfACompactRunStopsTheAnalysisAndTheContinuationWithOneLine) {
    TempDir dir;
    const testsupport::FibreCase example = testsupport::example12_case();
    testsupport::prepare_fibre_dir(dir, example.positions, example.sequence);
    ASSERT_EQ(run_in(dir.path(), "fibreprep", {"pos.dat", "seq.dat", "run"}).exit_status, 0);
    const ProgramRun run = run_in(dir.path(), "fibresim",
                                  {"--outputs", "compact", "pos.dat", "seq.dat", "3", "x", "run"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const std::string xtc = testsupport::read_file(dir.path() / "run/output_pos/traj_000000.xtc");
    // XTC stores its numbers as big-endian 4-byte words, so the bytes 0, 0, 1, 2 make 258. Going
    // through unsigned char keeps a byte of 0x80 or more from turning negative where char is
    // signed.
    const auto word_at = [&](std::size_t at) {
        return (std::uint32_t{static_cast<unsigned char>(xtc[at])} << 24) |
               (std::uint32_t{static_cast<unsigned char>(xtc[at + 1])} << 16) |
               (std::uint32_t{static_cast<unsigned char>(xtc[at + 2])} << 8) |
               std::uint32_t{static_cast<unsigned char>(xtc[at + 3])};
    };
    // The start of frame 1. A compressed frame has 92 bytes up to its coordinate data, the last
    // word of which, at 88, is the length of that data; the data are padded to whole words. A
    // length of 1001 is padded to 1004, and the next frame begins at 1096.
    const std::size_t second = 92 + (word_at(88) + 3) / 4 * 4;
    // Takes the bytes by value and returns the changed copy, so `xtc` stays whole for the other
    // cases and two changes can be nested.
    const auto with_word = [](std::string bytes, std::size_t at, std::uint32_t w) {
        for (int k = 0; k < 4; ++k)
            bytes[at + static_cast<std::size_t>(k)] = static_cast<char>(w >> (24 - 8 * k));
        return bytes;
    };
    std::string scrambled = xtc;
    // Overwrites coordinate data only: the header ends at byte 92 and keeps its length word, so
    // the frame is found and then fails to decode. The pattern is fixed (byte 100 becomes 3700 mod
    // 256 = 116), which makes the damage the same in every run.
    for (std::size_t i = 100; i < 2000; ++i) scrambled[i] = static_cast<char>(i * 37);
    // `name` is also the directory of the case's copy. In "atoms" both atom counts of frame 1, at
    // 4 and 52, are set to 2^30, so they agree with each other and only the fibre's 2114 atoms
    // contradict them. In "bounds" the word at 60 is a lower coordinate bound, raised to the
    // largest int and so above its upper bound.
    const struct {
        const char* name;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"atoms", with_word(with_word(xtc, second + 4, 1u << 30), second + 52, 1u << 30),
         "frame 1: not a frame of 2114 atoms (a damaged trajectory)\n"},
        {"scrambled", scrambled, "frame 0: "},
        // A frame longer than the file reads as a trajectory cut short.
        {"byte_count", with_word(xtc, 88, 0x7fffffff), "no snapshots (frames) to analyse"},
        {"bounds", with_word(xtc, 60, 0x7fffffff),
         "frame 0: coordinate bounds out of order (a damaged trajectory)\n"},
    };
    for (const auto& c : cases) {
        const fs::path root = dir.path() / c.name;
        fs::copy(dir.path() / "run", root, fs::copy_options::recursive);
        testsupport::write_file(root / "output_pos/traj_000000.xtc", c.bytes);
        const auto before = testsupport::read_tree(root);
        const ProgramRun analysed = run_in(dir.path(), "fibreanalyze", {c.name});
        EXPECT_EQ(analysed.exit_status, 1) << c.name << ": " << analysed.err;
        // The message must follow the path directly. Those that end in a newline also fix the end
        // of the line, while "scrambled" leaves open what the decoder stumbles on.
        EXPECT_THAT(analysed.err, HasSubstr("fibreanalyze: " + std::string(c.name) +
                                            "/output_pos/traj_000000.xtc: " + c.message))
            << c.name;
        EXPECT_EQ(std::count(analysed.err.begin(), analysed.err.end(), '\n'), 1) << analysed.err;
        EXPECT_TRUE(testsupport::read_tree(root) == before) << c.name;
    }

    // A FIFO in place of the trajectory is refused, not waited on.
    const fs::path fifo = dir.path() / "fifo";
    fs::copy(dir.path() / "run", fifo, fs::copy_options::recursive);
    replace_by_fifo(fifo / "output_pos/traj_000000.xtc");
    const ProgramRun on_fifo = run_in(dir.path(), "fibreanalyze", {"fifo"});
    EXPECT_EQ(on_fifo.exit_status, 1) << on_fifo.err;
    EXPECT_THAT(on_fifo.err, HasSubstr("fibreanalyze: fifo/output_pos/traj_000000.xtc: expected a "
                                       "regular file but found a FIFO"));

    const fs::path root = dir.path() / "one_frame";
    fs::copy(dir.path() / "run", root, fs::copy_options::recursive);
    // The two values are changed together: `second` is just where one frame ends, so count and
    // length agree with the file. What is left to refuse is one frame against three snapshots,
    // which in a compact run have no other copy.
    edit_json(root / "checkpoint/checkpoint.json", [&](nlohmann::json& j) {
        j["trajectory_frames"] = 1;
        j["trajectory_bytes"] = second;
    });
    const auto before = testsupport::read_tree(root);
    const ProgramRun continued = run_in(dir.path(), "fibresim", {"--continue", "one_frame", "1"});
    EXPECT_EQ(continued.exit_status, 1) << continued.err;
    EXPECT_EQ(continued.err,
              "fibresim: one_frame/checkpoint/checkpoint.json: trajectory_frames 1: not one frame "
              "per snapshot of compact outputs (snapshots 3) (the checkpoint does not fit this "
              "run)\n");
    EXPECT_TRUE(testsupport::read_tree(root) == before);
}

}  // namespace
