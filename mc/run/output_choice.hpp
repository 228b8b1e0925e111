// What a fibre run writes, and how often:
//
//   --outputs all       every snapshot as text files (positions, centres,
//                       step parameters, GRO) and as a trajectory frame, and
//                       the move tables at the end (the default);
//   --outputs compact   every snapshot as a trajectory frame only, no move
//                       tables (they are counted); the energy rows, the final
//                       files and the parameter file as with all;
//   --snapshot-every N  a snapshot every N accepted moves (default 1000).
//
// The run record keeps both ("outputs": "compact", "snapshot_every": 1000),
// and so does the checkpoint; a continued run goes on with them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "mc/base/options.hpp"

namespace mc {

/// Accepted moves between two snapshots, unless a run asks otherwise.
inline constexpr std::int64_t kSnapshotInterval = 1000;

enum class OutputSet { all, compact };

struct OutputChoice {
    OutputSet outputs = OutputSet::all;
    std::int64_t snapshot_every = kSnapshotInterval;  ///< accepted moves

    /// Whether every snapshot is written as text files too.
    bool snapshot_files() const { return outputs == OutputSet::all; }
    /// Whether the move tables are written (else only counted).
    bool move_tables() const { return outputs == OutputSet::all; }
};

/// "all" or "compact".
const char* output_set_name(OutputSet set);

/// The output options as a command line gave them.
struct OutputOptions {
    std::optional<std::string> outputs;
    std::optional<std::int64_t> snapshot_every;
};

/// Adds --outputs all|compact and --snapshot-every N (1 to 10^12) to a
/// program's options.
void add_output_options(Options& options, OutputOptions& given);

/// The choice of a fresh run. Throws mc::Error "--outputs: ..." for a set
/// other than all or compact, and for compact in a build that writes no
/// trajectory.
OutputChoice resolve_outputs(const OutputOptions& given);

/// Adds "outputs" and "snapshot_every" to a record (run.json or a checkpoint).
void record_outputs(nlohmann::json& record, const OutputChoice& choice);

/// The choice a record holds; a record without one (a run made before the
/// choice existed) had all and 1000. Throws mc::Error "<where>: outputs: ..."
/// for a value that is not one.
OutputChoice outputs_from_record(const nlohmann::json& record, const std::string& where);

/// For a continued run: throws mc::Error with one line naming the option of
/// `given` that differs from the run's choice (`recorded`): "--outputs: the
/// run writes compact outputs; a continued run keeps the outputs of its run".
void check_continued_outputs(const OutputOptions& given, const OutputChoice& recorded);

}  // namespace mc
