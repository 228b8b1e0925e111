/*
 * Builds the JSON record of a run in memory, writes it to disk at each stage and reads it back
 * with its fields checked. A new record starts as running with null placeholders. Seed, engine and
 * inputs are filled in, the first write marks the run as started, and finish closes it. A
 * continuation swaps in the earlier record and appends its own details, so continue_record has to
 * come before set_engine. The free functions at the end use a record read back to find an output
 * tree's set-up and to make a continued run read the same model files.
 */
#include "mc/run/run_record.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <optional>

#include "mc/base/build_info.hpp"
#include "mc/base/data_files.hpp"
#include "mc/base/errors.hpp"
#include "mc/base/output_file.hpp"
#include "mc/base/parse.hpp"
#include "mc/base/program.hpp"
#include "mc/base/random.hpp"
#include "mc/base/sha256.hpp"
#include "mc/fibre/fibre.hpp"
#include "mc/model/model_variant.hpp"
#include "mc/run/record_fields.hpp"

namespace mc {


const char* run_status_name(RunStatus status) {
    switch (status) {
        case RunStatus::running: return "running";
        case RunStatus::complete: return "complete";
        case RunStatus::interrupted: return "interrupted";
        case RunStatus::failed: return "failed";
    }
    // Reached only by a value outside the enumerators, since each case above returns.
    return "failed";
}

std::string utc_timestamp() {
    const std::time_t now = std::time(nullptr);
    // gmtime_r fills this local structure, so no static buffer is shared between threads. The text
    // takes 20 characters and its terminator.
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// Fields not yet known are set to null, so a reader finds the keys from the first write on. A
// working directory that cannot be determined is recorded as an empty string and does not stop the
// run.
RunRecord::RunRecord(std::string program, std::string path, int argc, char** argv)
    : path_(std::move(path)) {
    std::vector<std::string> command(argv, argv + argc);
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    record_ = {
        {"program", std::move(program)},
        {"version", project_version()},
        {"commit", build_commit()},
        {"command", command},
        {"working_directory", ec ? std::string() : cwd.string()},
        {"seed", nullptr},
        {"seed_from", nullptr},
        {"engine", nullptr},
        {"inputs", nlohmann::json::array()},
        {"started", utc_timestamp()},
        {"finished", nullptr},
        {"iterations_done", 0},
        {"status", run_status_name(RunStatus::running)},
    };
}

void RunRecord::set_seed(unsigned int seed, const char* default_source) {
    record_["seed"] = seed;
    // Only the presence of MC_SEED is tested here, not its value. The seed has to be the one
    // seed_generator returned, as seed_run passes it, or the recorded source would not describe
    // it.
    record_["seed_from"] = std::getenv("MC_SEED") != nullptr ? "MC_SEED" : default_source;
    record_["generator"] = generator_name(selected_generator().kind);
    record_["generator_from"] = selected_generator().source;
}

void RunRecord::set_engine(const std::string& engine) {
    // After continue_record the top-level engine is that of the first run and must stay. The new
    // engine goes into the last continuation, which is the one this program added.
    if (record_.contains("continuations") && !record_["continuations"].empty()) {
        record_["continuations"].back()["engine"] = engine;
    } else {
        record_["engine"] = engine;
    }
}

void RunRecord::continue_record(const nlohmann::json& earlier) {
    // The details of this program are copied out of record_ first, because the assignment of the
    // earlier record below replaces them. If the earlier run had done 500 iterations,
    // iterations_from is 500 and shows where this part began.
    nlohmann::json continuation = {{"command", record_["command"]},
                                   {"working_directory", record_["working_directory"]},
                                   {"version", record_["version"]},
                                   {"commit", record_["commit"]},
                                   {"engine", nullptr},
                                   {"started", record_["started"]},
                                   {"iterations_from", earlier.value("iterations_done", std::int64_t{0})}};
    record_ = earlier;
    // On a first continuation the key does not exist yet: operator[] creates it as null and
    // push_back turns null into an array.
    record_["continuations"].push_back(std::move(continuation));
    record_["status"] = run_status_name(RunStatus::running);
    record_["finished"] = nullptr;
    // A message left by an earlier failure would otherwise stand beside the status running, and
    // later beside complete.
    record_.erase("message");
}

void RunRecord::add_input(const std::string& path) {
    // The hash is computed before the entry is appended, so a file that cannot be read leaves the
    // list of inputs unchanged.
    record_["inputs"].push_back({{"path", path}, {"sha256", sha256_file(path)}});
}

void RunRecord::set_iterations_done(long long iterations) {
    record_["iterations_done"] = iterations;
}

// Replaces an existing value of the same key, including those the other methods maintain.
void RunRecord::set(const std::string& key, nlohmann::json value) {
    record_[key] = std::move(value);
}

void RunRecord::write() {
    write_whole_file(path_, record_.dump(2) + "\n");
    // Set only after the file has been written. If the first write throws, the run still counts as
    // not started, and record_failure will then respect a record already in place.
    started_ = true;
}

void RunRecord::finish(RunStatus status, const std::string& message) {
    record_["finished"] = utc_timestamp();
    record_["status"] = run_status_name(status);
    // The message is kept for a failure only; with another status it is dropped.
    if (status == RunStatus::failed) record_["message"] = message;
    write();
}

void RunRecord::record_failure(const std::string& message) {
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link counts as an existing record. A
    // path that cannot be examined gives a type other than not_found and is left alone too.
    if (!started_ && std::filesystem::symlink_status(path_, ec).type() !=
                         std::filesystem::file_type::not_found) {
        return;  // the earlier record still describes the files beside it
    }
    try {
        finish(RunStatus::failed, message);
    } catch (const std::exception&) {
        // The error that ended the run is the one to report.
    }
}

// The generator is seeded first, so the number printed and recorded is the one in use and not
// merely the default offered.
unsigned int seed_run(RunRecord& record, unsigned int default_seed, const char* default_source) {
    const unsigned int seed = seed_generator(default_seed);
    std::printf("seed %u\n", seed);
    record.set_seed(seed, default_source);
    return seed;
}

namespace {

// The kinds of the record's values that its readers take.
void check_run_record(const nlohmann::json& record, const std::string& path) {
    // These tests come before the const lookups below, because operator[] on a const object must
    // not be given a missing key.
    if (!record.is_object() || !record.contains("program") || !record.contains("inputs")) {
        throw Error(path + ": not a run record");
    }
    check_field_kind(record, "program", FieldKind::string, path);
    check_field_kind(record, "inputs", FieldKind::array, path);
    const nlohmann::json& inputs = record["inputs"];
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const std::string where = "inputs[" + std::to_string(i) + "]";
        if (!inputs[i].is_object()) wrong_field(path, where, "a JSON object", inputs[i]);
        string_field(inputs[i], "path", path + ": " + where);
        string_field(inputs[i], "sha256", path + ": " + where);
    }
    for (const char* key : {"version", "commit", "working_directory", "generator",
                            "generator_from", "status", "started", "message"}) {
        check_field_kind(record, key, FieldKind::string, path);
    }
    for (const char* key : {"seed_from", "engine", "finished"}) {
        // The constructor writes these three as null until they are known, so null is accepted
        // here, unlike for the keys above.
        check_field_kind(record, key, FieldKind::string, path, true);
    }
    if (record.contains("seed") && !record["seed"].is_null()) {
        // The upper bound is 2^32 - 1, the largest value of a 32-bit unsigned seed.
        whole_field(record, "seed", path, 0, 4294967295LL);
    }
    if (record.contains("iterations_done")) {
        whole_field(record, "iterations_done", path, 0, std::numeric_limits<std::int64_t>::max());
    }
    check_field_kind(record, "command", FieldKind::array, path);
    check_field_kind(record, "continuations", FieldKind::array, path);
    for (const nlohmann::json& c : record.value("continuations", nlohmann::json::array())) {
        if (!c.is_object()) wrong_field(path, "continuations", "an array of JSON objects", c);
    }
    check_field_kind(record, "model", FieldKind::object, path, true);
    check_field_kind(record, "setup", FieldKind::object, path, true);
}

}  // namespace

nlohmann::json read_run_record(const std::string& path) {
    // Parsing with exceptions turned off yields a discarded value for bad JSON. The failure can
    // then be raised as an Error naming the file, the type that earlier_run_files catches.
    nlohmann::json record = nlohmann::json::parse(read_text_file(path), nullptr, false);
    if (record.is_discarded()) throw Error(path + ": not a run record (not JSON)");
    check_run_record(record, path);
    return record;
}

// The record is not put through check_run_record, so a caller may count on the result being an
// object or null but not on the kinds of its fields.
nlohmann::json setup_record(const std::string& path) {
    // No record, or none that can be read, means no set-up; a FIFO or a
    // device in its place is not read.
    std::string text;
    try {
        text = read_text_file(path);
    } catch (const Error&) {
        return nullptr;
    }
    const nlohmann::json record = nlohmann::json::parse(text, nullptr, false);
    // Text that is not JSON parses to a discarded value, which is not an object either and so ends
    // here.
    if (!record.is_object()) return nullptr;
    const auto program = record.find("program");
    if (program != record.end() && *program == "fibreprep") return record;
    // A fibre run's record replaces that of the set-up in the same place, so the set-up is then
    // found nested under its own key.
    if (record.contains("setup") && record["setup"].is_object()) return record["setup"];
    return nullptr;
}

std::vector<std::string> fibre_input_files(const std::string& positions_path,
                                           const std::string& sequence_path,
                                           bool initial_parameters) {
    std::vector<std::string> files{positions_path, sequence_path};
    for (const char* model : {fibre_model.tetra_table, fibre_model.di_table,
                              kCoreConformationFile, kCoreSequenceFile})
        files.push_back(model_file(model));
    // Added under its own name, without model_file, so the choice of data directory does not
    // affect it.
    if (initial_parameters) files.push_back(fibre_model.initial_parameters);
    return files;
}

// Works in two passes: the first points the data directory at the one the run used, the second
// checks that each name now leads to the recorded path. It must run before the model files are
// resolved for reading, since model_file depends on the directory set here.
void use_recorded_model_files(const nlohmann::json& record) {
    namespace fs = std::filesystem;
    const auto inputs = recorded_inputs(record);
    const auto recorded = [&inputs](const std::string& name) -> std::optional<std::string> {
        for (const auto& input : inputs)
            if (fs::path(input.first).filename() == name) return input.first;
        return std::nullopt;
    };
    const char* const models[] = {fibre_model.tetra_table, fibre_model.di_table,
                                  kCoreConformationFile, kCoreSequenceFile};
    // The directory of the run's model files, unless --data names another.
    if (data_directory().from != "--data") {
        for (const char* name : models) {
            const auto path = recorded(name);
            // A path equal to the bare name has no directory part to take over, so the search goes
            // on. The first path with one decides for all four names; a file recorded from
            // elsewhere is caught by the loop below.
            if (path && *path != name) {
                set_data_directory(fs::path(*path).parent_path().string());
                break;
            }
        }
    }
    for (const char* name : models) {
        const auto path = recorded(name);
        if (!path) continue;
        const std::string now = model_file(name);
        // Paths are compared as text, so another spelling of the same file is refused as well. A
        // model file that the record does not mention is skipped above.
        if (now != *path)
            throw Error(std::string(name) + ": the run read " + *path + " but would now read " +
                        now + "; continue it with the model data it was made with");
    }
}

std::vector<std::pair<std::string, std::string>> recorded_inputs(const nlohmann::json& record) {
    std::vector<std::pair<std::string, std::string>> out;
    // at() throws a JSON exception for a missing key, so the record should have come through
    // read_run_record, which checks these fields.
    for (const auto& input : record.at("inputs")) {
        out.emplace_back(input.at("path").get<std::string>(), input.at("sha256").get<std::string>());
    }
    return out;
}

}  // namespace mc
