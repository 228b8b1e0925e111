#include "mc/run/checkpoint.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "mc/base/errors.hpp"
#include "mc/base/output_file.hpp"
#include "mc/base/parse.hpp"
#include "mc/run/run_conditions.hpp"
#include "mc/run/xtc_trajectory.hpp"

namespace mc {

namespace {

namespace fs = std::filesystem;

constexpr int kCheckpointFormat = 1;
// Far above the checkpoint of any fibre a run can hold in memory (some 140
// bytes per flexible step), low enough that a wrong file is not read whole.
constexpr long long kMaxCheckpointBytes = 1024LL * 1024 * 1024;
constexpr const char* kStateFile = "checkpoint.json";
constexpr const char* kEveryMoveJournal = "every_move.journal";
constexpr const char* kOverlapFreeJournal = "overlap_free.journal";
constexpr const char* kAcceptedJournal = "accepted.journal";
constexpr const char* kEnergyJournal = "energy_rows.journal";

[[noreturn]] void fail(const std::string& path, const char* what, int error_number) {
    throw Error(path + ": " + what + ": " +
                (error_number != 0 ? std::strerror(error_number) : "unknown error"));
}

// The record's tables and the names of their journals.
struct Journal {
    const char* name;
    MoveEntries CycleRecord::*moves;
};
constexpr Journal kMoveJournals[] = {{kEveryMoveJournal, &CycleRecord::every_move},
                                     {kOverlapFreeJournal, &CycleRecord::overlap_free},
                                     {kAcceptedJournal, &CycleRecord::accepted}};

// The journals are cut and appended to in place: each must be the file
// itself, never a link that would lead to a file elsewhere.
void refuse_linked_journals(const std::string& dir) {
    for (const char* name :
         {kEveryMoveJournal, kOverlapFreeJournal, kAcceptedJournal, kEnergyJournal}) {
        refuse_link_or_special_file(dir + "/" + name);
    }
}

}  // namespace

std::string checkpoint_dir(const std::string& root) { return root + "/checkpoint"; }

CheckpointWriter::CheckpointWriter(std::string root, CycleRecord& record, bool continued)
    : dir_(checkpoint_dir(root)) {
    std::error_code ec;
    fs::create_directories(dir_, ec);
    if (ec || !fs::is_directory(dir_)) fail(dir_, "cannot create directory", ec.value());
    if (continued) return;
    // A fresh run: no checkpoint yet, empty journals.
    refuse_linked_journals(dir_);
    fs::remove(dir_ + "/" + kStateFile, ec);
    if (ec) fail(dir_ + "/" + kStateFile, "cannot remove file", ec.value());
    for (const Journal& journal : kMoveJournals) {
        (record.*journal.moves).stream_to(dir_ + "/" + journal.name, 0);
    }
    record.energy_rows.stream_to(dir_ + "/" + kEnergyJournal, 0);
}

void CheckpointWriter::write(const AcceptedConformation& c, CycleRecord& record,
                             const CheckpointRun& run) {
    // The journals hold every entry up to the cursor: the move table's entry
    // of the current move index is made when its move is.
    for (const Journal& journal : kMoveJournals) (record.*journal.moves).flush();
    record.energy_rows.flush();
    if (record.every_move.size() != record.cursor.psi) {
        throw std::logic_error("checkpoint: the every-move table does not end at the cursor");
    }

    const CycleCursor& cursor = record.cursor;
    const GeneratorState generator = save_generator_state();
    const DoubleTable& parameters = c.parameters();
    const std::span<const double> step_energy = c.step_energy();
    const nlohmann::json state = {
        {"format", kCheckpointFormat},
        {"positions", run.positions_path},
        {"sequence", run.sequence_path},
        {"label", run.label},
        {"planned_iterations", run.planned_iterations},
        {"itot_mc", c.model().topology.flexible_steps()},
        {"psi", cursor.psi},
        {"start_sim", static_cast<int>(cursor.start_sim)},
        {"repeats", cursor.repeats},
        {"trial_elastic", cursor.trial_elastic},
        {"snapshots", record.snapshots},
        {"accepted_elastic", record.accepted_elastic},
        {"accepted_total", record.accepted_total},
        {"trial_total", record.trial_total},
        {"any_trial", record.any_trial},
        {"generator", std::vector<std::uint32_t>(generator.begin(), generator.end())},
        {"helpars_mc", std::vector<double>(parameters.flat().begin(), parameters.flat().end())},
        {"step_energy", std::vector<double>(step_energy.begin(), step_energy.end())},
        {"every_move", record.every_move.size()},
        {"overlap_free", record.overlap_free.size()},
        {"accepted", record.accepted.size()},
        {"energy_rows", record.energy_rows.size()},
        {"trajectory_bytes", run.trajectory_bytes},
        {"trajectory_frames", run.trajectory_frames},
        {"model", model_record(c.model())},
    };
    write_whole_file(dir_ + "/" + kStateFile, state.dump() + "\n");
}

Checkpoint read_checkpoint(const std::string& root) {
    const std::string path = checkpoint_dir(root) + "/" + kStateFile;
    const nlohmann::json j =
        nlohmann::json::parse(read_text_file(path, kMaxCheckpointBytes), nullptr, false);
    Checkpoint c;
    try {
        if (j.is_discarded() || j.at("format").get<int>() != kCheckpointFormat) {
            throw Error("not a checkpoint of this program");
        }
        c.run.positions_path = j.at("positions").get<std::string>();
        c.run.sequence_path = j.at("sequence").get<std::string>();
        c.run.label = j.at("label").get<std::string>();
        c.run.planned_iterations = j.at("planned_iterations").get<std::int64_t>();
        c.run.trajectory_bytes = j.at("trajectory_bytes").get<std::int64_t>();
        c.run.trajectory_frames = j.at("trajectory_frames").get<std::int64_t>();
        const int start_sim = j.at("start_sim").get<int>();
        if (start_sim != static_cast<int>(StartSim::go_on) &&
            start_sim != static_cast<int>(StartSim::repeat)) {
            throw Error("start_sim " + std::to_string(start_sim));
        }
        c.cursor = {j.at("psi").get<std::int64_t>(), static_cast<StartSim>(start_sim),
                    j.at("repeats").get<int>(), j.at("trial_elastic").get<double>(), true};
        c.snapshots = j.at("snapshots").get<std::int64_t>();
        c.accepted_elastic = j.at("accepted_elastic").get<double>();
        c.accepted_total = j.at("accepted_total").get<double>();
        c.trial_total = j.at("trial_total").get<double>();
        c.any_trial = j.at("any_trial").get<bool>();
        const auto generator = j.at("generator").get<std::vector<std::uint32_t>>();
        if (generator.size() != c.generator.size()) throw Error("bad generator state");
        std::copy(generator.begin(), generator.end(), c.generator.begin());
        c.helpars_mc = j.at("helpars_mc").get<std::vector<double>>();
        c.step_energy = j.at("step_energy").get<std::vector<double>>();
        c.every_move = j.at("every_move").get<std::int64_t>();
        c.overlap_free = j.at("overlap_free").get<std::int64_t>();
        c.accepted = j.at("accepted").get<std::int64_t>();
        c.energy_rows = j.at("energy_rows").get<std::int64_t>();
        if (c.cursor.psi < 0 || c.snapshots < 0 || c.every_move < 0 || c.overlap_free < 0 ||
            c.accepted < 0 || c.energy_rows < 0) {
            throw Error("a negative count");
        }
        if (j.contains("model")) c.settings = settings_from_record(j["model"], "checkpoint");
    } catch (const std::exception& e) {
        throw Error(path + ": damaged checkpoint (" + e.what() + ")");
    }
    // The files a continuation cuts and appends to.
    refuse_linked_journals(checkpoint_dir(root));
    refuse_link_or_special_file(xtc_path(root));
    return c;
}

void restore_checkpoint(const Checkpoint& c, const std::string& root, Conformation& conformation,
                        FibreEngine& engine, CycleRecord& record) {
    const std::string dir = checkpoint_dir(root);
    refuse_linked_journals(dir);
    DoubleTable parameters = conformation.parameters();
    const auto flat = parameters.flat();
    if (c.helpars_mc.size() != flat.size() ||
        c.step_energy.size() != conformation.step_energy().size() || c.every_move != c.cursor.psi) {
        throw Error(dir + "/" + kStateFile + ": the checkpoint does not fit this fibre or run");
    }
    std::copy(c.helpars_mc.begin(), c.helpars_mc.end(), flat.begin());
    conformation.set_parameters(parameters, c.step_energy);
    engine.rebuilt(conformation.model(), conformation);

    // The tables go on from the entries the checkpoint counts.
    const std::int64_t counts[] = {c.every_move, c.overlap_free, c.accepted};
    for (std::size_t t = 0; t < std::size(kMoveJournals); ++t) {
        (record.*kMoveJournals[t].moves).stream_to(dir + "/" + kMoveJournals[t].name, counts[t]);
    }
    record.energy_rows.stream_to(dir + "/" + kEnergyJournal, c.energy_rows);
    record.snapshots = c.snapshots;
    record.accepted_elastic = c.accepted_elastic;
    record.accepted_total = c.accepted_total;
    record.trial_total = c.trial_total;
    record.any_trial = c.any_trial;
    record.cursor = c.cursor;
    restore_generator_state(c.generator);
}

void record_planned_iterations(const std::string& root, long long planned_iterations) {
    const std::string path = checkpoint_dir(root) + "/" + kStateFile;
    nlohmann::json state = nlohmann::json::parse(read_text_file(path, kMaxCheckpointBytes), nullptr, false);
    if (!state.is_object()) throw Error(path + ": damaged checkpoint (not JSON)");
    state["planned_iterations"] = planned_iterations;
    write_whole_file(path, state.dump() + "\n");
}

}  // namespace mc
