// The run record "run.json": which program, version and commit, command,
// working directory, seed, engine and inputs (with their SHA-256) made an
// output tree, when it started and finished, how far it got and how it
// ended. The record is written when the run starts (its inputs checked, its
// first output about to be written) and again whenever the run reaches a new
// stage, each time as a complete file (a temporary file renamed), so that a
// reader never sees half a record. A program that stops before its run
// starts leaves an earlier record as it was: that record still describes
// the files beside it.
//
//   {"program": "fibresim", "version": "0.1.0", "commit": "<40 hex>[-dirty]",
//    "command": ["fibresim", "pos.dat", ...], "working_directory": "/abs",
//    "seed": 17, "seed_from": "MC_SEED" | "process id" | "time" | ...,
//    "generator": "rand" | "xoshiro256**", "generator_from": "default" | ...,
//    "engine": "fast", "inputs": [{"path": "pos.dat", "sha256": "..."}, ...],
//    "started": "2026-01-01T12:00:00Z", "finished": null | "...",
//    "iterations_done": 0, "status": "running" | "complete" | "interrupted" |
//    "failed", "message": "<the error, when failed>"}
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace mc {

/// The file name of the record in a program's output directory.
inline constexpr const char* kRunRecordName = "run.json";

enum class RunStatus { running, complete, interrupted, failed };

/// "running", "complete", "interrupted", "failed".
const char* run_status_name(RunStatus status);

/// The current time in UTC, "YYYY-MM-DDTHH:MM:SSZ".
std::string utc_timestamp();

class RunRecord {
  public:
    /// A record of `program` started now with the command line argv[0 ..
    /// argc - 1], to be written to `path`. Nothing is written yet.
    RunRecord(std::string program, std::string path, int argc, char** argv);

    /// The seed and where it came from ("MC_SEED" when the variable set it,
    /// else `default_source`, e.g. "process id"), with the selected generator
    /// ("generator": "rand" or "xoshiro256**") and what chose it
    /// ("generator_from": "--generator", "MC_GENERATOR" or "default").
    void set_seed(unsigned int seed, const char* default_source);
    void set_engine(const std::string& engine);
    /// Records an input file with the SHA-256 of its content; throws
    /// mc::Error naming the file when it cannot be read.
    void add_input(const std::string& path);
    void set_iterations_done(long long iterations);
    /// Makes this the record of a continuation of the run that `earlier`
    /// records: the earlier record is kept (its command, seed, inputs and
    /// start), this program's command, version, commit and start are added
    /// to its "continuations", and the record is running again. The engine
    /// set afterwards is that of the continuation.
    void continue_record(const nlohmann::json& earlier);
    /// Any further entry (a program's own details).
    void set(const std::string& key, nlohmann::json value);

    /// Writes the record as it stands; throws mc::Error naming the file when
    /// it cannot be written. The first write marks the start of the run.
    void write();
    /// Records the end (time, status and, for a failure, the message) and
    /// writes the record.
    void finish(RunStatus status, const std::string& message = "");

    /// Records a failure with its message: a run that has started is
    /// finished as failed. A failure before the start writes a failed record
    /// only where no record exists; an earlier record is left as it was. A
    /// failure to write the record is not allowed to hide the first error.
    void record_failure(const std::string& message);

    /// Runs `body`; when it throws, the failure is recorded
    /// (record_failure) and the error goes on.
    template <class Body>
    auto guard(Body&& body) -> decltype(body()) {
        try {
            return body();
        } catch (const std::exception& e) {
            record_failure(e.what());
            throw;
        }
    }

    /// True once the record has been written: the run has started.
    bool started() const { return started_; }

    const nlohmann::json& json() const { return record_; }
    nlohmann::json& json() { return record_; }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
    nlohmann::json record_;
    bool started_ = false;
};

/// Seeds the generator (MC_SEED, else `default_seed` from `default_source`),
/// prints "seed <seed>" on a line of its own, so that MC_SEED=<seed> repeats
/// the run, records the seed in `record` and returns it.
unsigned int seed_run(RunRecord& record, unsigned int default_seed, const char* default_source);

/// Reads a run record; throws mc::Error naming the file when it cannot be
/// read or is not a run record.
nlohmann::json read_run_record(const std::string& path);

/// The record of the set-up that prepared an output directory: the record
/// in `path` when fibreprep wrote it, or the set-up that a fibre run's
/// record there kept; null when there is none (or no readable record).
nlohmann::json setup_record(const std::string& path);

/// The files a fibre run reads: the positions and sequence files, the two
/// step-type tables, the nucleosome core's conformation and sequence and,
/// with `initial_parameters`, the initial step parameters.
std::vector<std::string> fibre_input_files(const std::string& positions_path,
                                           const std::string& sequence_path,
                                           bool initial_parameters);

/// The inputs of a record as (path, SHA-256) pairs in their order.
std::vector<std::pair<std::string, std::string>> recorded_inputs(const nlohmann::json& record);

/// For the continuation of a recorded fibre run: reads the model files from
/// the directory the run read them from (unless --data gives one) and checks
/// that each now resolves to the file the run read. Throws mc::Error naming
/// the file when one would come from elsewhere.
void use_recorded_model_files(const nlohmann::json& record);

}  // namespace mc
