/*
 * Turns the output options into a checked choice, stores it in the run's JSON record and reads it
 * back for a continuation. A new run goes through resolve_outputs and record_outputs; a continued
 * one takes its choice from outputs_from_record, and check_continued_outputs compares any options
 * given again with it. Option and record share one parser and one upper limit, so both accept the
 * same values.
 */
#include "mc/run/output_choice.hpp"

#include "mc/base/errors.hpp"
#include "mc/run/xtc_trajectory.hpp"

namespace mc {

namespace {

constexpr std::int64_t kMaxSnapshotEvery = 1000000000000;

// `where` opens the error message, so the same parser can blame the command line or the record.
// The match is exact: "All" is refused.
OutputSet parse_output_set(const std::string& text, const std::string& where) {
    if (text == "all") return OutputSet::all;
    if (text == "compact") return OutputSet::compact;
    throw Error(where + ": expected all or compact but found " + quote(text));
}

}  // namespace

const char* output_set_name(OutputSet set) { return set == OutputSet::all ? "all" : "compact"; }

// The range of the interval is handed to the option table, but the output set is taken as plain
// text and is checked only when resolved or compared.
void add_output_options(Options& options, OutputOptions& given) {
    options.text("--outputs", "all|compact",
                 "all (default): every snapshot as text files and a trajectory frame, and the "
                 "move tables; compact: every snapshot as a trajectory frame only and no move "
                 "tables, the energy rows and final files as with all",
                 given.outputs);
    options.number("--snapshot-every", "N",
                   "a snapshot (and a checkpoint) every N accepted moves (default 1000)",
                   given.snapshot_every, std::int64_t{1}, kMaxSnapshotEvery);
}

// Options not given leave the defaults of OutputChoice in place.
OutputChoice resolve_outputs(const OutputOptions& given) {
    OutputChoice choice;
    if (given.outputs) choice.outputs = parse_output_set(*given.outputs, "--outputs");
    if (given.snapshot_every) choice.snapshot_every = *given.snapshot_every;
    // Compact runs write no text snapshots, so without a trajectory the snapshots would be lost;
    // the run is refused before it starts.
    if (choice.outputs == OutputSet::compact && !XtcTrajectory::available()) {
        throw Error("--outputs: compact outputs keep the snapshots in the trajectory, which this "
                    "build does not write (built without the GROMACS library)");
    }
    return choice;
}

void record_outputs(nlohmann::json& record, const OutputChoice& choice) {
    record["outputs"] = output_set_name(choice.outputs);
    record["snapshot_every"] = choice.snapshot_every;
}

OutputChoice outputs_from_record(const nlohmann::json& record, const std::string& where) {
    OutputChoice choice;
    // A record without this key counts as "all", and one without the interval below gets
    // kSnapshotInterval.
    const nlohmann::json outputs = record.value("outputs", nlohmann::json("all"));
    if (!outputs.is_string()) throw Error(where + ": outputs: expected all or compact");
    choice.outputs = parse_output_set(outputs.get<std::string>(), where + ": outputs");
    const nlohmann::json every = record.value("snapshot_every", nlohmann::json(kSnapshotInterval));
    // The type is tested first, so that text or a fraction gives this message and not the JSON
    // library's own exception. 1000.0 is refused too, being stored as a floating-point number.
    if (!every.is_number_integer() || every.get<std::int64_t>() < 1 ||
        every.get<std::int64_t>() > kMaxSnapshotEvery) {
        throw Error(where + ": snapshot_every: expected a whole number from 1 to " +
                    std::to_string(kMaxSnapshotEvery) + " but found " + every.dump());
    }
    choice.snapshot_every = every.get<std::int64_t>();
    return choice;
}

// Repeating the recorded value is allowed: --snapshot-every 500 passes for a run recorded with 500
// and throws for one recorded with 1000. Options left out are not compared.
void check_continued_outputs(const OutputOptions& given, const OutputChoice& recorded) {
    if (given.outputs &&
        parse_output_set(*given.outputs, "--outputs") != recorded.outputs) {
        throw Error(std::string("--outputs: the run writes ") + output_set_name(recorded.outputs) +
                    " outputs; a continued run keeps the outputs of its run");
    }
    if (given.snapshot_every && *given.snapshot_every != recorded.snapshot_every) {
        throw Error("--snapshot-every: the run takes a snapshot every " +
                    std::to_string(recorded.snapshot_every) +
                    " accepted moves; a continued run keeps the snapshots of its run");
    }
}

}  // namespace mc
