// The Monte Carlo cycle of a chromatin fibre: in every iteration the
// single-step mover changes one flexible step, the fibre is assembled and
// rebuilt (in full for the two pre-start moves, from the changed step on
// afterwards), an overlapping trial is discarded at once, and otherwise the
// elastic and interaction energies decide by the Metropolis test in eV.
#pragma once

#include <cstdint>
#include <string>

#include "mc/engine/fibre_engine.hpp"
#include "mc/fibre/conformation.hpp"
#include "mc/fibre/fibre_model.hpp"
#include "mc/run/journal_table.hpp"
#include "mc/run/output_choice.hpp"

namespace mc {

/// How the two fibre programs differ inside the cycle.
struct CycleProfile {
    bool repeat_prestart;  ///< repeat a pre-start move that overlapped or was rejected
    bool progress_lines;   ///< print "psi %d start_sim %d" every 10000 moves
    bool snapshots;        ///< take a snapshot every CycleRecord::outputs.snapshot_every accepted moves
    bool overlap_flags;    ///< record the overlap flag of every iteration
};

inline constexpr CycleProfile kFibresimCycle{true, true, true, false};
inline constexpr CycleProfile kEarlyCycle{false, false, false, true};

/// Consecutive repeats of a pre-start move after which the run stops: the
/// starting conformation then overlaps wherever a single move can reach.
inline constexpr int kMaxPrestartRepeats = 10000;
/// Stored energies before the first move (kcal/mol and eV alike).
inline constexpr double kStartEnergy = 1000000.0;

/// Whether the cycle goes on or repeats the pre-start move it made last
/// (the values that checkpoints and the progress line show as start_sim).
enum class StartSim : int { go_on = 1, repeat = 2 };

/// Where the cycle stands between two iterations: enough, with the
/// accepted conformation, the generator and the record, to go on.
struct CycleCursor {
    std::int64_t psi = 0;  ///< move index of the next iteration
    StartSim start_sim = StartSim::go_on;
    int repeats = 0;  ///< consecutive repeats of a pre-start move
    /// Elastic energy the next move starts from (kcal/mol); set from the
    /// initial elastic energy when the cycle starts at psi 0.
    double trial_elastic = 0.0;
    bool resumed = false;  ///< the cursor comes from a saved run: keep trial_elastic
};

/// What the cycle leaves for the close-out. The move tables and the energy
/// rows are kept in memory as constructed; a long run streams them to their
/// journals instead (JournalTable::stream_to) or counts them only, so that
/// nothing the record holds grows with the run.
struct CycleRecord {
    /// Tables in memory with room for `iterations` Monte Carlo iterations
    /// and `snapshot_rows` energy rows.
    CycleRecord(std::int64_t iterations, std::int64_t snapshot_rows);
    /// A record of `iterations` iterations whose tables are empty, without
    /// room: a long run then streams or counts them.
    explicit CycleRecord(std::int64_t iterations) : num_red_mc(iterations) {}

    std::int64_t num_red_mc;
    /// How often a snapshot is taken and whether its text files are written.
    OutputChoice outputs;
    MoveEntries every_move;    ///< chosen flexible step by move index
    MoveEntries overlap_free;  ///< overlap-free moves in order (psi > 0)
    MoveEntries accepted;      ///< accepted moves in order (psi > 0)
    MoveEntries overlap_flags;  ///< per iteration, when recorded
    EnergyEntries energy_rows;
    std::int64_t snapshots = 0;
    double accepted_elastic = kStartEnergy;  ///< kcal/mol
    double accepted_total = kStartEnergy;    ///< eV
    double trial_total = 0.0;                ///< eV, last trial that passed the overlap test
    bool any_trial = false;                  ///< some trial passed the overlap test
    int last_iteration_ms = 0;               ///< processor time of that iteration
    CycleCursor cursor;                      ///< where the cycle stopped

    std::int64_t overlap_free_count() const { return overlap_free.size(); }
    std::int64_t accepted_count() const { return accepted.size(); }
};

/// Told after every iteration the move index reached and the accepted count
/// (an observer that reads the conformation then asks it for its accepted
/// state, Conformation::settle).
class CycleObserver {
  public:
    virtual ~CycleObserver() = default;
    virtual void iteration_done(std::int64_t moves_done, std::int64_t accepted) = 0;
    /// A snapshot was written and the engine started again from the
    /// accepted conformation: from the state as it stands (the accepted
    /// conformation, the generator, record.cursor and the record) the run
    /// goes on exactly as it would without a stop here. The observer may
    /// write out the record's journals (JournalTable::flush).
    virtual void resumable(const AcceptedConformation& /*c*/, CycleRecord& /*record*/) {}
    /// Asked after every iteration; true ends the cycle there.
    virtual bool stop_requested() { return false; }
};

/// Runs iterations of `model` on `conformation` (kept as `engine` reads it,
/// engine.upkeep()) from record.cursor (psi 0 on the starting parameters)
/// up to record.num_red_mc, or until the observer asks to stop;
/// record.cursor tells where it stopped. Snapshots go under `root`.
/// Allocates nothing per iteration. Throws mc::Error when a pre-start move
/// is repeated kMaxPrestartRepeats times. The conformation is settled at
/// the end.
void run_cycle(const FibreModel& model, Conformation& conformation, FibreEngine& engine,
               const CycleProfile& profile, const std::string& root, CycleRecord& record,
               CycleObserver* observer = nullptr);

}  // namespace mc
