// What the fibre programs write at the end of a run: the final state, the
// run tables and the summary lines of fibresim, the final state and the
// overlap table of fibresim_early, and the six helical-coordinate files both
// keep open for the whole run.
#pragma once

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "mc/fibre_cycle.hpp"
#include "mc/fibre_system.hpp"
#include "mc/output_file.hpp"
#include "mc/run_tables.hpp"

namespace mc {

/// The six files "<root>/output_tables_helpar/table_all_shif.dat" ...
/// "table_all_twis.dat", created when the run starts and written when it
/// ends. Files of a run that stops early are removed.
class HelicalFiles {
public:
    /// Creates the six files; throws mc::Error naming the path that fails.
    explicit HelicalFiles(const std::string& root);

    /// Writes into file i the row `order[i]` of helpars over `count` steps
    /// (one line of values and an empty line), then closes all six.
    void write_rows_and_close(const DoubleTable& helpars, int count, const ParameterOrder& order);

private:
    std::vector<std::unique_ptr<OutputFile>> files_;
};

/// What the close-out of fibresim needs besides the system and the cycle.
struct RunInfo {
    std::string root;           ///< output root
    std::string sequence_path;  ///< text of the sequence argument
    std::clock_t started = 0;   ///< processor time at the start of the run
};

/// The close-out of fibresim: final snapshots, move tables, energy table,
/// helical rows, parameter file and the summary lines on standard output.
void fibresim_close_out(FibreSystem& s, const CycleRecord& record, HelicalFiles& helical,
                        const RunInfo& info);

/// The end of the fibresim_early variation: final positions, frames and
/// centres, the overlap table and the helical rows.
void early_close_out(FibreSystem& s, const CycleRecord& record, HelicalFiles& helical,
                     const std::string& root);

/// The settings fibresim records for a run of `iterations` iterations.
RunSettings fibresim_settings(int iterations);

}  // namespace mc
