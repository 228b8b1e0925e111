// What a continuation and fibreanalyze read of a run's tree cannot fool
// them: a run record that is a FIFO or a device, that is not JSON, or whose
// values have the wrong type or are missing stops them within seconds with
// one line naming the file and the key, and nothing in the tree changes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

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
    nlohmann::json j = nlohmann::json::parse(testsupport::read_file(path));
    change(j);
    testsupport::write_file(path, j.dump(2) + "\n");
}

void replace_by_fifo(const fs::path& path) {
    fs::remove(path);
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
}

void replace_by_link(const fs::path& path, const fs::path& target) {
    fs::remove(path);
    fs::create_symlink(target, path);
}

// A file outside the tree, for links to point at.
fs::path outside_file(const fs::path& file_in_tree) {
    for (fs::path p = file_in_tree.parent_path(); !p.empty() && p != p.root_path(); p = p.parent_path())
        if (fs::exists(p / "pos.dat")) return p / "outside.dat";
    return {};
}

void replace_by_outside_link(const fs::path& path) { replace_by_link(path, outside_file(path)); }

// One damage done to a copy of a finished run, and the line it must give.
struct Damage {
    const char* name;
    const char* file;  ///< relative to the output directory
    std::function<void(const fs::path&)> apply;
    const char* message;  ///< part of the one line of fibresim --continue
    bool analysis_refused;  ///< fibreanalyze stops on it too (with the same line)
};

void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

std::vector<Damage> damages() {
    const auto set = [](const char* key, nlohmann::json value) {
        return [key, value](const fs::path& p) { edit_json(p, [&](auto& j) { j[key] = value; }); };
    };
    const auto erase = [](const char* key) {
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
         "run.json: iterations_done: expected a whole number from 0 to", true},
        {"ContinuationsNumber", "run.json", set("continuations", 7),
         "run.json: continuations: expected an array but found '7'", true},
        {"ModelText", "run.json", set("model", "salty"),
         "run.json: model: expected a JSON object or null but found '\"salty\"'", true},
        {"CheckpointFifo", "checkpoint/checkpoint.json", replace_by_fifo,
         "checkpoint/checkpoint.json: expected a regular file but found a FIFO", false},
        {"CheckpointDevZero", "checkpoint/checkpoint.json",
         [](const fs::path& p) { replace_by_link(p, "/dev/zero"); },
         "checkpoint/checkpoint.json: expected a regular file but found a character device",
         false},
        {"JournalLinkOutside", "checkpoint/accepted.journal", replace_by_outside_link,
         "checkpoint/accepted.journal: expected a regular file but found a symbolic link", false},
        {"JournalFifo", "checkpoint/every_move.journal", replace_by_fifo,
         "checkpoint/every_move.journal: expected a regular file but found a FIFO", false},
        {"TrajectoryLinkOutside", "output_pos/traj_000000.xtc", replace_by_outside_link,
         "output_pos/traj_000000.xtc: expected a regular file but found a symbolic link", false},
    };
}

// One finished run of the example (1000 iterations), copied for each case.
class DamagedRunFiles : public ::testing::TestWithParam<Damage> {
  protected:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<TempDir>();
        const testsupport::FibreCase example = testsupport::example12_case();
        testsupport::prepare_fibre_dir(*dir_, example.positions, example.sequence);
        ASSERT_EQ(run_in(dir_->path(), "fibreprep", {"pos.dat", "seq.dat", "run"}).exit_status, 0);
        const ProgramRun run = run_in(dir_->path(), "fibresim", {"pos.dat", "seq.dat", "1", "x", "run"});
        ASSERT_EQ(run.exit_status, 0) << run.err;
        testsupport::write_file(dir_->path() / "outside.dat", kOutside);
    }
    static void TearDownTestSuite() { dir_.reset(); }

    // A copy of the run, named after the case, beside it.
    fs::path copy_of_run(const std::string& name) {
        const fs::path copy = dir_->path() / name;
        fs::copy(dir_->path() / "run", copy, fs::copy_options::recursive);
        return copy;
    }

    static std::unique_ptr<TempDir> dir_;
    static constexpr const char* kOutside = "a file of the user's, outside the tree\n";
};

std::unique_ptr<TempDir> DamagedRunFiles::dir_;

TEST_P(DamagedRunFiles, StopInOrderWithOneLineAndLeaveTheTreeAsItWas) {
    const Damage& d = GetParam();
    const fs::path root = copy_of_run(d.name);
    d.apply(root / d.file);
    const auto before = testsupport::read_tree(root);

    const auto started = std::chrono::steady_clock::now();
    const ProgramRun continued = run_in(dir_->path(), "fibresim", {"--continue", d.name, "1"});
    EXPECT_EQ(continued.exit_status, 1) << continued.err;
    EXPECT_THAT(continued.err, HasSubstr(std::string(d.name) + "/" + d.message));
    EXPECT_EQ(std::count(continued.err.begin(), continued.err.end(), '\n'), 1) << continued.err;
    EXPECT_TRUE(testsupport::read_tree(root) == before);

    const ProgramRun analysed = run_in(dir_->path(), "fibreanalyze", {d.name});
    if (d.analysis_refused) {
        EXPECT_EQ(analysed.exit_status, 1) << analysed.err;
        EXPECT_THAT(analysed.err, HasSubstr(std::string(d.name) + "/" + d.message));
        EXPECT_EQ(std::count(analysed.err.begin(), analysed.err.end(), '\n'), 1) << analysed.err;
        EXPECT_TRUE(testsupport::read_tree(root) == before);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
    EXPECT_EQ(testsupport::read_file(dir_->path() / "outside.dat"), kOutside);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedRunFiles, ::testing::ValuesIn(damages()),
                         [](const auto& damage) { return std::string(damage.param.name); });

}  // namespace
