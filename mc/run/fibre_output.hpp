// What the fibre programs write at the end of a run: the final state, the
// run tables and the summary lines of fibresim, and the final state and the
// overlap table of fibresim_early.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "mc/fibre/conformation.hpp"
#include "mc/run/fibre_cycle.hpp"
#include "mc/run/helical_files.hpp"
#include "mc/run/run_tables.hpp"

namespace mc {

/// What the close-out of fibresim needs besides the conformation and the cycle.
struct RunInfo {
    std::string root;           ///< output root
    std::string sequence_path;  ///< text of the sequence argument
    std::clock_t started = 0;   ///< processor time at the start of the run
};

/// The close-out of fibresim: final snapshots, move tables (with all
/// outputs), energy table, helical rows, parameter file and the summary
/// lines on standard output.
/// A run stopped early (record.cursor.psi below record.num_red_mc) records
/// the iterations it made: the every-move table holds those, and the rates
/// are taken over them.
void fibresim_close_out(const AcceptedConformation& c, const CycleRecord& record,
                        HelicalFiles& helical, const RunInfo& info);

/// The end of the fibresim_early variation: final positions, frames and
/// centres, the overlap table and the helical rows.
void early_close_out(const AcceptedConformation& c, const CycleRecord& record,
                     HelicalFiles& helical, const std::string& root);

/// The settings fibresim records for a run of `iterations` iterations.
RunSettings fibresim_settings(std::int64_t iterations);

/// Removes the move tables and the parameter file that fibresim's close-out
/// wrote under `root`, for a run of any length (a continued run replaces
/// them with its own, whose names carry its own length: those of every
/// earlier length would otherwise stay beside them).
void remove_fibresim_results(const std::string& root);

}  // namespace mc
