// The Monte Carlo cycle of a chromatin fibre: in every iteration the
// single-step mover changes one flexible step, the fibre is assembled and
// rebuilt (in full for the two pre-start moves, from the changed step on
// afterwards), an overlapping trial is discarded at once, and otherwise the
// elastic and interaction energies decide by the Metropolis test in eV.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "mc/engine/fibre_engine.hpp"
#include "mc/fibre/fibre_system.hpp"

namespace mc {

/// How the two fibre programs differ inside the cycle.
struct CycleProfile {
    bool repeat_prestart;  ///< repeat a pre-start move that overlapped or was rejected
    bool progress_lines;   ///< print "psi %d start_sim %d" every 10000 moves
    bool snapshots;        ///< write a snapshot every 1000 accepted moves
    bool overlap_flags;    ///< record the overlap flag of every iteration
};

inline constexpr CycleProfile kFibresimCycle{true, true, true, false};
inline constexpr CycleProfile kEarlyCycle{false, false, false, true};

/// Accepted moves between two snapshots.
inline constexpr int kSnapshotInterval = 1000;
/// Consecutive repeats of a pre-start move after which the run stops: the
/// starting conformation then overlaps wherever a single move can reach.
inline constexpr int kMaxPrestartRepeats = 10000;

/// One row of the energy table: psi, accepted count, the four interaction
/// energies, the reduced elastic energy / 7 and the total, in eV.
using EnergyRow = std::array<double, 8>;

/// Where the cycle stands between two iterations: enough, with the
/// accepted conformation, the generator and the record, to go on.
struct CycleCursor {
    int psi = 0;        ///< move index of the next iteration
    int start_sim = 1;  ///< 2: the pre-start move is repeated
    int repeats = 0;    ///< consecutive repeats of a pre-start move
    /// Elastic energy the next move starts from (kcal/mol); set from the
    /// initial elastic energy when the cycle starts at psi 0.
    double trial_elastic = 0.0;
    bool resumed = false;  ///< the cursor comes from a saved run: keep trial_elastic
};

/// What the cycle leaves for the close-out.
struct CycleRecord {
    /// Tables sized for `iterations` Monte Carlo iterations and
    /// `snapshot_rows` energy rows.
    CycleRecord(int iterations, int snapshot_rows);

    int num_red_mc;
    std::vector<int> every_move;     ///< chosen flexible step by move index
    std::vector<int> overlap_free;   ///< overlap-free moves in order (psi > 0)
    std::vector<int> accepted;       ///< accepted moves in order (psi > 0)
    std::vector<int> overlap_flags;  ///< per iteration, when recorded
    std::vector<EnergyRow> energy_rows;
    int snapshots = 0;
    double accepted_elastic = kStartEnergy;  ///< kcal/mol
    double accepted_total = kStartEnergy;    ///< eV
    double trial_total = 0.0;                ///< eV, last trial that passed the overlap test
    bool any_trial = false;                  ///< some trial passed the overlap test
    int last_iteration_ms = 0;               ///< processor time of that iteration
    CycleCursor cursor;                      ///< where the cycle stopped

    int overlap_free_count() const { return static_cast<int>(overlap_free.size()); }
    int accepted_count() const { return static_cast<int>(accepted.size()); }
};

/// Told after every iteration the move index reached and the accepted count.
/// For an observer that reads the conformation the working set and the
/// store set then both hold the accepted state.
class CycleObserver {
public:
    virtual ~CycleObserver() = default;
    virtual void iteration_done(int moves_done, int accepted) = 0;
    /// Whether iteration_done reads the conformation (the store set is then
    /// brought up to date before it is told).
    virtual bool reads_conformation() const { return true; }
    /// A snapshot was written and the engine started again from the
    /// accepted conformation: from the state as it stands (the accepted
    /// conformation, with the store set up to date, the generator,
    /// record.cursor and the record) the run goes on exactly as it would
    /// without a stop here.
    virtual void resumable(const FibreSystem& /*s*/, const CycleRecord& /*record*/) {}
    /// Asked after every iteration; true ends the cycle there.
    virtual bool stop_requested() { return false; }
};

/// Runs iterations from record.cursor (psi 0 on the state that set_up_model
/// left) up to record.num_red_mc, or until the observer asks to stop;
/// record.cursor tells where it stopped. Snapshots go under `root`.
/// Allocates nothing per iteration. Throws mc::Error when a pre-start move
/// is repeated kMaxPrestartRepeats times.
/// Between iterations the working set or the store set may lag behind the
/// accepted state from some row on: the store set's frames, origins and
/// phosphates after an accepted move, the working set's after a discarded
/// one; under an engine with reduced_phosphates() both may lack the frames
/// within the cores that nothing reads. The next trial brings up to date
/// what it reads (by exchanging the two tables where that saves copying),
/// and both sets are made whole before an observer that reads the
/// conformation is told, and at the end of the run.
void run_cycle(FibreSystem& s, FibreEngine& engine, const CycleProfile& profile,
               const std::string& root, CycleRecord& record, CycleObserver* observer = nullptr);

/// Rebuilds the whole conformation from helpars_mc into the working set and
/// the store set, with its phosphates: the state every later incremental
/// rebuild starts from.
void rebuild_from_parameters(FibreSystem& s, FibreEngine& engine);

}  // namespace mc
