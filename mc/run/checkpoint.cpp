/*
 * Saves a run's state as one JSON file plus binary journals, reads it back and loads it into a run
 * set up afresh. The two parts are tied by counts: the JSON says how many entries of each journal
 * belong to it, so surplus entries at a journal's end do no harm. A fresh run builds a
 * CheckpointWriter and calls write() whenever the tables and the cursor agree. A continued run
 * goes through read_checkpoint, then restore_checkpoint, and builds its writer with `continued`
 * true, which leaves the restored tables alone. Values are checked one by one on reading;
 * restoring compares the sizes with the fibre.
 */
#include "mc/run/checkpoint.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "mc/base/errors.hpp"
#include "mc/base/output_file.hpp"
#include "mc/base/parse.hpp"
#include "mc/run/record_fields.hpp"
#include "mc/run/run_conditions.hpp"
#include "mc/run/xtc_trajectory.hpp"

namespace mc {

namespace {

namespace fs = std::filesystem;

// Reading accepts this number alone, so raising it shuts out the checkpoints written with the old
// one.
constexpr int kCheckpointFormat = 1;
// Far above the checkpoint of any fibre a run can hold in memory (some 140
// bytes per flexible step), low enough that a wrong file is not read whole.
constexpr long long kMaxCheckpointBytes = 1024LL * 1024 * 1024;
constexpr const char* kStateFile = "checkpoint.json";
constexpr const char* kEveryMoveJournal = "every_move.journal";
constexpr const char* kOverlapFreeJournal = "overlap_free.journal";
constexpr const char* kAcceptedJournal = "accepted.journal";
constexpr const char* kEnergyJournal = "energy_rows.journal";

// The error number is passed in because the callers hold a std::error_code, not errno. It can be
// zero, as when create_directories reports nothing and the path is still no directory; strerror is
// then left out.
[[noreturn]] void fail(const std::string& path, const char* what, int error_number) {
    throw Error(path + ": " + what + ": " +
                (error_number != 0 ? std::strerror(error_number) : "unknown error"));
}

// The record's tables and the names of their journals.
struct Journal {
    const char* name;
    // A pointer to member, so that one loop can reach the same table in whichever record it is
    // given.
    MoveEntries CycleRecord::*moves;
};
// The order counts: restore_checkpoint pairs these entries by index with its own list of counts.
constexpr Journal kMoveJournals[] = {{kEveryMoveJournal, &CycleRecord::every_move},
                                     {kOverlapFreeJournal, &CycleRecord::overlap_free},
                                     {kAcceptedJournal, &CycleRecord::accepted}};

// The journals are cut and appended to in place: each must be the file
// itself, never a link that would lead to a file elsewhere.
void refuse_linked_journals(const std::string& dir) {
    // The energy journal is not in kMoveJournals, so the names are spelled out here; a new journal
    // has to be added to this list as well.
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
    // The result of create_directories is not used, since it is false for a directory that already
    // exists; is_directory settles the matter instead.
    if (ec || !fs::is_directory(dir_)) fail(dir_, "cannot create directory", ec.value());
    // restore_checkpoint has already attached the tables at their counts. Going on from here would
    // start them again at entry 0 and drop the moves made so far.
    if (continued) return;
    // A fresh run: no checkpoint yet, empty journals.
    refuse_linked_journals(dir_);
    // The state file goes before the journals are emptied, so that a stop in between leaves no
    // JSON counting entries that are gone. Removing a file that does not exist is no error here.
    fs::remove(dir_ + "/" + kStateFile, ec);
    if (ec) fail(dir_ + "/" + kStateFile, "cannot remove file", ec.value());
    for (const Journal& journal : kMoveJournals) {
        MoveEntries& table = record.*journal.moves;
        if (record.outputs.move_tables()) {
            table.stream_to(dir_ + "/" + journal.name, 0);
        } else {
            table.count_only(0);
        }
    }
    // Energy rows are streamed whatever the choice of outputs; the move tables alone can fall back
    // to counting.
    record.energy_rows.stream_to(dir_ + "/" + kEnergyJournal, 0);
}

void CheckpointWriter::write(const AcceptedConformation& c, CycleRecord& record,
                             const CheckpointRun& run) {
    // The journals hold every entry up to the cursor: the move table's entry
    // of the current move index is made when its move is.
    for (const Journal& journal : kMoveJournals) (record.*journal.moves).flush();
    record.energy_rows.flush();
    // One entry per move index below psi: at psi 5 the table must hold 5. The test comes before
    // checkpoint.json is touched, so a call at the wrong point leaves the last checkpoint
    // standing.
    if (record.every_move.size() != record.cursor.psi) {
        throw std::logic_error("checkpoint: the every-move table does not end at the cursor");
    }

    const CycleCursor& cursor = record.cursor;
    const GeneratorState generator = save_generator_state();
    const DoubleTable& parameters = c.parameters();
    const std::span<const double> step_energy = c.step_energy();
    // The library prints finite doubles with enough digits to read back the same value, which the
    // exact continuation relies on. A key added here needs its reader in read_checkpoint.
    nlohmann::json state = {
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
    record_outputs(state, record.outputs);
    // Comes last: a stop before this leaves the older file, whose counts are covered by the longer
    // journals, and restoring cuts the surplus.
    write_whole_file(dir_ + "/" + kStateFile, state.dump() + "\n");
}

Checkpoint read_checkpoint(const std::string& root) {
    const std::string path = checkpoint_dir(root) + "/" + kStateFile;
    // With exceptions turned off, bad JSON comes back as a discarded value, so the error below can
    // name the file.
    const nlohmann::json j =
        nlohmann::json::parse(read_text_file(path, kMaxCheckpointBytes), nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        throw Error(path + ": not a checkpoint of this program (not a JSON object)");
    }
    // Tested before the other keys, so that another format is refused as such and not for some key
    // it lacks.
    if (whole_field(j, "format", path, 0, 1000) != kCheckpointFormat) {
        throw Error(path + ": format: not a checkpoint format of this program");
    }
    // Every value with its kind and the range it can have; how the values
    // fit the fibre and one another is check_checkpoint_fits's.
    constexpr std::int64_t kCount = std::numeric_limits<std::int64_t>::max();
    Checkpoint c;
    c.run.positions_path = string_field(j, "positions", path);
    c.run.sequence_path = string_field(j, "sequence", path);
    c.run.label = string_field(j, "label", path);
    c.run.planned_iterations = whole_field(j, "planned_iterations", path, 0, kCount);
    c.run.trajectory_bytes = whole_field(j, "trajectory_bytes", path, 0, kCount);
    c.run.trajectory_frames = whole_field(j, "trajectory_frames", path, 0, kCount);
    c.flexible_steps = whole_field(j, "itot_mc", path, 0, std::numeric_limits<int>::max());
    // The range is checked before the cast, so a number outside go_on to repeat never becomes a
    // StartSim.
    const auto start_sim = whole_field(j, "start_sim", path, static_cast<int>(StartSim::go_on),
                                       static_cast<int>(StartSim::repeat));
    // The last member has no key in the file and is set to true for a cursor read back. The limit
    // on repeats also keeps the cast to int within range.
    c.cursor = {whole_field(j, "psi", path, 0, kCount), static_cast<StartSim>(start_sim),
                static_cast<int>(whole_field(j, "repeats", path, 0, kMaxPrestartRepeats)),
                number_field(j, "trial_elastic", path), true};
    c.snapshots = whole_field(j, "snapshots", path, 0, kCount);
    c.accepted_elastic = number_field(j, "accepted_elastic", path);
    c.accepted_total = number_field(j, "accepted_total", path);
    c.trial_total = number_field(j, "trial_total", path);
    c.any_trial = bool_field(j, "any_trial", path);
    const std::vector<std::uint32_t> generator = words_field(j, "generator", path);
    // The state is a fixed-size array, and the copy below would run past its end with too many
    // words.
    if (generator.size() != c.generator.size()) {
        wrong_field(path, "generator", std::to_string(c.generator.size()) + " words",
                    j["generator"]);
    }
    std::copy(generator.begin(), generator.end(), c.generator.begin());
    c.helpars_mc = numbers_field(j, "helpars_mc", path);
    c.step_energy = numbers_field(j, "step_energy", path);
    c.every_move = whole_field(j, "every_move", path, 0, kCount);
    c.overlap_free = whole_field(j, "overlap_free", path, 0, kCount);
    c.accepted = whole_field(j, "accepted", path, 0, kCount);
    c.energy_rows = whole_field(j, "energy_rows", path, 0, kCount);
    if (j.contains("model")) c.settings = settings_from_record(j["model"], path);
    c.outputs = outputs_from_record(j, path);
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
    // Nothing has been changed yet when this throws. The size test also guards the copy below,
    // which would write past the table if the checkpoint held more parameters.
    if (c.helpars_mc.size() != flat.size() ||
        c.step_energy.size() != conformation.step_energy().size() || c.every_move != c.cursor.psi) {
        throw Error(dir + "/" + kStateFile + ": the checkpoint does not fit this fibre or run");
    }
    std::copy(c.helpars_mc.begin(), c.helpars_mc.end(), flat.begin());
    conformation.set_parameters(parameters, c.step_energy);
    // The engine is told after set_parameters, so that it sees the restored conformation and not
    // the one set up from the inputs.
    engine.rebuilt(conformation.model(), conformation);

    // The tables go on from the entries the checkpoint counts.
    record.outputs = c.outputs;
    // In the order of kMoveJournals; the loop below matches the two by index.
    const std::int64_t counts[] = {c.every_move, c.overlap_free, c.accepted};
    for (std::size_t t = 0; t < std::size(kMoveJournals); ++t) {
        MoveEntries& table = record.*kMoveJournals[t].moves;
        // The outputs were just taken from the checkpoint, so the choice of the run that wrote it
        // decides here. A journal of 1200 entries with a count of 1000 goes on at entry 1000.
        if (record.outputs.move_tables()) {
            table.stream_to(dir + "/" + kMoveJournals[t].name, counts[t]);
        } else {
            table.count_only(counts[t]);
        }
    }
    record.energy_rows.stream_to(dir + "/" + kEnergyJournal, c.energy_rows);
    record.snapshots = c.snapshots;
    record.accepted_elastic = c.accepted_elastic;
    record.accepted_total = c.accepted_total;
    record.trial_total = c.trial_total;
    record.any_trial = c.any_trial;
    record.cursor = c.cursor;
    // Overwrites whatever state the generator reached while the run was being set up; the next
    // number drawn is the one that would have followed the checkpoint.
    restore_generator_state(c.generator);
}

void record_planned_iterations(const std::string& root, long long planned_iterations) {
    const std::string path = checkpoint_dir(root) + "/" + kStateFile;
    nlohmann::json state = nlohmann::json::parse(read_text_file(path, kMaxCheckpointBytes), nullptr, false);
    // A discarded parse is not an object either, so one test covers both cases. The other keys are
    // written back as read, without the checks of read_checkpoint.
    if (!state.is_object()) throw Error(path + ": damaged checkpoint (not JSON)");
    state["planned_iterations"] = planned_iterations;
    write_whole_file(path, state.dump() + "\n");
}

}  // namespace mc
