#include "mc/run/checkpoint.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "mc/base/errors.hpp"
#include "mc/base/output_file.hpp"
#include "mc/run/run_conditions.hpp"

namespace mc {

namespace {

namespace fs = std::filesystem;

constexpr int kCheckpointFormat = 1;
constexpr const char* kStateFile = "checkpoint.json";
constexpr const char* kEveryMoveJournal = "every_move.journal";
constexpr const char* kOverlapFreeJournal = "overlap_free.journal";
constexpr const char* kAcceptedJournal = "accepted.journal";
constexpr const char* kEnergyJournal = "energy_rows.journal";

[[noreturn]] void fail(const std::string& path, const char* what, int error_number) {
    throw Error(path + ": " + what + ": " +
                (error_number != 0 ? std::strerror(error_number) : "unknown error"));
}

// Appends `count` items of `size` bytes to a journal.
void append(const std::string& path, const void* data, std::size_t size, std::size_t count) {
    if (count == 0) return;
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (file == nullptr) fail(path, "cannot write file", errno);
    const bool written = std::fwrite(data, size, count, file) == count;
    const int write_errno = errno;
    if (std::fclose(file) != 0 || !written) {
        fail(path, "cannot write file", written ? errno : write_errno);
    }
}

// The first `count` items of a journal; the rest of the file is cut off.
template <class T>
std::vector<T> read_and_cut(const std::string& path, std::size_t count) {
    std::vector<T> items(count);
    std::error_code ec;
    const auto bytes = fs::file_size(path, ec);
    if (ec || bytes < count * sizeof(T)) {
        throw Error(path + ": shorter than the checkpoint records (" + std::to_string(count) +
                    " entries)");
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) fail(path, "cannot read file", errno);
    const bool read = std::fread(items.data(), sizeof(T), count, file) == count;
    std::fclose(file);
    if (!read) fail(path, "cannot read file", EIO);
    fs::resize_file(path, count * sizeof(T), ec);
    if (ec) fail(path, "cannot shorten file", ec.value());
    return items;
}

}  // namespace

std::string checkpoint_dir(const std::string& root) { return root + "/checkpoint"; }

CheckpointWriter::CheckpointWriter(std::string root, const CycleRecord& record, bool continued)
    : dir_(checkpoint_dir(root)) {
    std::error_code ec;
    fs::create_directories(dir_, ec);
    if (ec || !fs::is_directory(dir_)) fail(dir_, "cannot create directory", ec.value());
    if (continued) {
        every_move_ = static_cast<std::size_t>(record.cursor.psi);
        overlap_free_ = record.overlap_free.size();
        accepted_ = record.accepted.size();
        energy_rows_ = record.energy_rows.size();
        return;
    }
    // A fresh run: no checkpoint yet, empty journals.
    fs::remove(dir_ + "/" + kStateFile, ec);
    if (ec) fail(dir_ + "/" + kStateFile, "cannot remove file", ec.value());
    for (const char* name : {kEveryMoveJournal, kOverlapFreeJournal, kAcceptedJournal,
                             kEnergyJournal}) {
        const std::string path = dir_ + "/" + name;
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr || std::fclose(file) != 0) fail(path, "cannot create file", errno);
    }
}

void CheckpointWriter::write(const AcceptedConformation& c, const CycleRecord& record,
                             const CheckpointRun& run) {
    // Journal entries up to the cursor: the move table's entry of the
    // current move index may still be repeated, those before it are final.
    const std::size_t moves = static_cast<std::size_t>(record.cursor.psi);
    append(dir_ + "/" + kEveryMoveJournal, record.every_move.data() + every_move_, sizeof(int),
           moves - every_move_);
    every_move_ = moves;
    append(dir_ + "/" + kOverlapFreeJournal, record.overlap_free.data() + overlap_free_,
           sizeof(int), record.overlap_free.size() - overlap_free_);
    overlap_free_ = record.overlap_free.size();
    append(dir_ + "/" + kAcceptedJournal, record.accepted.data() + accepted_, sizeof(int),
           record.accepted.size() - accepted_);
    accepted_ = record.accepted.size();
    append(dir_ + "/" + kEnergyJournal, record.energy_rows.data() + energy_rows_,
           sizeof(EnergyRow), record.energy_rows.size() - energy_rows_);
    energy_rows_ = record.energy_rows.size();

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
        {"every_move", every_move_},
        {"overlap_free", overlap_free_},
        {"accepted", accepted_},
        {"energy_rows", energy_rows_},
        {"trajectory_bytes", run.trajectory_bytes},
        {"trajectory_frames", run.trajectory_frames},
        {"model", model_record(c.model())},
    };
    write_whole_file(dir_ + "/" + kStateFile, state.dump() + "\n");
}

Checkpoint read_checkpoint(const std::string& root) {
    const std::string path = checkpoint_dir(root) + "/" + kStateFile;
    std::ifstream in(path);
    if (!in) throw Error(path + ": cannot read file: " + std::strerror(errno));
    std::stringstream text;
    text << in.rdbuf();
    const nlohmann::json j = nlohmann::json::parse(text.str(), nullptr, false);
    Checkpoint c;
    try {
        if (j.is_discarded() || j.at("format").get<int>() != kCheckpointFormat) {
            throw Error("not a checkpoint of this program");
        }
        c.run.positions_path = j.at("positions").get<std::string>();
        c.run.sequence_path = j.at("sequence").get<std::string>();
        c.run.label = j.at("label").get<std::string>();
        c.run.planned_iterations = j.at("planned_iterations").get<int>();
        c.run.trajectory_bytes = j.at("trajectory_bytes").get<std::int64_t>();
        c.run.trajectory_frames = j.at("trajectory_frames").get<int>();
        const int start_sim = j.at("start_sim").get<int>();
        if (start_sim != static_cast<int>(StartSim::go_on) &&
            start_sim != static_cast<int>(StartSim::repeat)) {
            throw Error("start_sim " + std::to_string(start_sim));
        }
        c.cursor = {j.at("psi").get<int>(), static_cast<StartSim>(start_sim),
                    j.at("repeats").get<int>(), j.at("trial_elastic").get<double>(), true};
        c.snapshots = j.at("snapshots").get<int>();
        c.accepted_elastic = j.at("accepted_elastic").get<double>();
        c.accepted_total = j.at("accepted_total").get<double>();
        c.trial_total = j.at("trial_total").get<double>();
        c.any_trial = j.at("any_trial").get<bool>();
        const auto generator = j.at("generator").get<std::vector<std::uint32_t>>();
        if (generator.size() != c.generator.size()) throw Error("bad generator state");
        std::copy(generator.begin(), generator.end(), c.generator.begin());
        c.helpars_mc = j.at("helpars_mc").get<std::vector<double>>();
        c.step_energy = j.at("step_energy").get<std::vector<double>>();
        c.every_move = j.at("every_move").get<std::size_t>();
        c.overlap_free = j.at("overlap_free").get<std::size_t>();
        c.accepted = j.at("accepted").get<std::size_t>();
        c.energy_rows = j.at("energy_rows").get<std::size_t>();
        if (j.contains("model")) c.settings = settings_from_record(j["model"], "checkpoint");
    } catch (const std::exception& e) {
        throw Error(path + ": damaged checkpoint (" + e.what() + ")");
    }
    return c;
}

void restore_checkpoint(const Checkpoint& c, const std::string& root, Conformation& conformation,
                        FibreEngine& engine, CycleRecord& record) {
    const std::string dir = checkpoint_dir(root);
    DoubleTable parameters = conformation.parameters();
    const auto flat = parameters.flat();
    if (c.helpars_mc.size() != flat.size() ||
        c.step_energy.size() != conformation.step_energy().size() ||
        c.every_move != static_cast<std::size_t>(c.cursor.psi) ||
        c.every_move > record.every_move.size()) {
        throw Error(dir + "/" + kStateFile + ": the checkpoint does not fit this fibre or run");
    }
    std::copy(c.helpars_mc.begin(), c.helpars_mc.end(), flat.begin());
    conformation.set_parameters(parameters, c.step_energy);
    engine.rebuilt(conformation.model(), conformation);

    const auto every = read_and_cut<int>(dir + "/" + kEveryMoveJournal, c.every_move);
    std::copy(every.begin(), every.end(), record.every_move.begin());
    // The tables keep the room of the whole run: the cycle allocates nothing.
    const auto refill = [](auto& table, const auto& entries) {
        const std::size_t room = table.capacity();
        table.assign(entries.begin(), entries.end());
        table.reserve(room);
    };
    refill(record.overlap_free, read_and_cut<int>(dir + "/" + kOverlapFreeJournal, c.overlap_free));
    refill(record.accepted, read_and_cut<int>(dir + "/" + kAcceptedJournal, c.accepted));
    refill(record.energy_rows,
           read_and_cut<EnergyRow>(dir + "/" + kEnergyJournal, c.energy_rows));
    record.snapshots = c.snapshots;
    record.accepted_elastic = c.accepted_elastic;
    record.accepted_total = c.accepted_total;
    record.trial_total = c.trial_total;
    record.any_trial = c.any_trial;
    record.cursor = c.cursor;
    restore_generator_state(c.generator);
}

}  // namespace mc
