#include "mc/run/fibre_cycle.hpp"

#include <cstddef>
#include <cstdio>

#include "mc/base/errors.hpp"
#include "mc/base/timing.hpp"
#include "mc/fibre/step_mover.hpp"
#include "mc/model/energy.hpp"
#include "mc/run/snapshots.hpp"

namespace mc {

CycleRecord::CycleRecord(std::int64_t iterations, std::int64_t snapshot_rows)
    : num_red_mc(iterations) {
    const auto room = static_cast<std::size_t>(iterations);
    every_move.keep_in_memory(room);
    overlap_free.keep_in_memory(room);
    accepted.keep_in_memory(room);
    overlap_flags.keep_in_memory(room);
    energy_rows.keep_in_memory(static_cast<std::size_t>(snapshot_rows));
}

namespace {

// The books of the cycle: where it stands (the move index, the pre-start
// state, the elastic energy the next move starts from) and what it records
// of every iteration (the move tables, the accepted energies, the energy
// rows). Every iteration ends in overlapped(), rejected() or accepted().
class CycleLedger {
  public:
    CycleLedger(const FibreModel& model, const CycleProfile& profile, CycleRecord& record,
                double initial_elastic)
        : model_(model), profile_(profile), record_(record), cursor_(record.cursor) {
        if (!cursor_.resumed) cursor_.trial_elastic = initial_elastic;
    }

    bool moves_left() const { return cursor_.psi < record_.num_red_mc; }

    // Starts an iteration and draws its move, which the mover applies to
    // the parameters. The per-step energies are those of the parameters
    // (formed in full for the pre-start moves, kept step by step afterwards).
    Trial draw(StepMover& mover, Conformation& conformation) {
        timer_.start();
        if (profile_.progress_lines && cursor_.psi % 10000 == 0) {
            std::printf("psi %lld start_sim %d\n", static_cast<long long>(cursor_.psi),
                        static_cast<int>(cursor_.start_sim));
        }
        count_repeats();
        const bool prestart = cursor_.psi < 2;
        if (prestart) conformation.refresh_step_energies();
        const double elastic = prestart ? conformation.elastic_energy() : cursor_.trial_elastic;
        const Trial trial = mover.draw(conformation, elastic, prestart);
        cursor_.trial_elastic = model_.kcal_per_ev * trial.elastic_ev;
        record_.every_move.push(trial.move.flexible_step);
        return trial;
    }

    // The outcome of the overlap test.
    void overlap_tested(const Trial& trial, bool overlap) {
        if (profile_.overlap_flags) record_.overlap_flags.push(overlap ? 1 : 0);
        if (!overlap && cursor_.psi > 0) record_.overlap_free.push(trial.move.flexible_step);
    }

    // An overlapping trial was discarded: the first move is repeated (by
    // fibresim), later ones start from the accepted energy.
    void overlapped() {
        if (cursor_.psi == 0 && profile_.repeat_prestart) cursor_.start_sim = StartSim::repeat;
        if (cursor_.psi >= 1) cursor_.trial_elastic = record_.accepted_elastic;
        ++cursor_.psi;
        cursor_.resumed = true;
    }

    // Whether the evaluation of this trial is recorded (an energy row if it
    // is accepted, the parameter file after the last iteration): those are
    // formed from scratch.
    bool recorded() const {
        const std::int64_t accepted_if = record_.accepted_count() + (cursor_.psi > 0 ? 1 : 0);
        return (profile_.snapshots && accepted_if % record_.outputs.snapshot_every == 0) ||
               cursor_.psi + 1 == record_.num_red_mc;
    }

    // The Metropolis test in eV of a trial of total energy `total`.
    Decision decide(double total) {
        record_.trial_total = total;
        record_.any_trial = true;
        return metropolis(model_.boltzmann_ev, model_.settings.temperature, record_.accepted_total,
                          total);
    }

    // A rejected pre-start move is repeated (by fibresim).
    void rejected(const Trial& trial) {
        if (trial.move.full && profile_.repeat_prestart) cursor_.start_sim = StartSim::repeat;
        finish();
    }

    // An accepted trial: its energies and the move. Returns whether a
    // snapshot is due, its energy row recorded.
    bool accepted(const Trial& trial, const InteractionEnergies& e, double total) {
        if (trial.move.full) cursor_.start_sim = StartSim::go_on;
        record_.accepted_elastic = cursor_.trial_elastic;
        record_.accepted_total = total;
        if (cursor_.psi > 0) record_.accepted.push(trial.move.flexible_step);
        const std::int64_t accepted = record_.accepted_count();
        if (!profile_.snapshots || accepted % record_.outputs.snapshot_every != 0) return false;
        record_.energy_rows.push(
            {static_cast<double>(cursor_.psi), static_cast<double>(accepted), e.bead_lj, e.bead_dh,
             e.nucl_lj, e.nucl_dh, trial.elastic_ev / model_.settings.elastic_divisor, total});
        return true;
    }

    // The end of an evaluated iteration: its time, and the next move starts
    // from the accepted energy.
    void finish() {
        record_.last_iteration_ms = timer_.stop_ms();
        cursor_.trial_elastic = record_.accepted_elastic;
        ++cursor_.psi;
        cursor_.resumed = true;
    }

  private:
    // A pre-start move repeated: the same move index again. A start that
    // overlaps everywhere would repeat its first move forever.
    void count_repeats() {
        if (cursor_.start_sim != StartSim::repeat) {
            cursor_.repeats = 0;
            return;
        }
        // The move index goes back, and the move made there is made again.
        --cursor_.psi;
        record_.every_move.drop_last();
        if (++cursor_.repeats > kMaxPrestartRepeats) {
            throw Error("the pre-start move " + std::to_string(cursor_.psi) + " failed " +
                        std::to_string(kMaxPrestartRepeats) +
                        " times in a row: the starting conformation overlaps "
                        "(fibreprep reports where)");
        }
    }

    const FibreModel& model_;
    const CycleProfile& profile_;
    CycleRecord& record_;
    CycleCursor& cursor_;
    IterationTimer timer_;
};

// The energy of a trial in the Metropolis test (eV): with a force, the
// load's energy at the trial's end beside the model's (at zero force there
// is no load, and the sum is the model's alone, bit for bit).
double test_energy(const FibreModel& model, const Conformation& conformation,
                   const InteractionEnergies& e, double elastic_ev) {
    const double total = total_energy(e, elastic_ev, model.settings);
    if (model.settings.force == 0.0) return total;
    return total + model.load_energy(conformation.chain_end()[2]);
}

// A discarded trial undone in the conformation and the engine; a pre-start
// move was built in full, and so is the conformation restored.
void discard(const FibreModel& model, Conformation& conformation, FibreEngine& engine,
             const TrialMove& move) {
    conformation.reject();
    engine.discarded(move);
    if (move.full) engine.rebuilt(model, conformation);
}

void write_snapshot(const AcceptedConformation& c, const std::string& root, std::int64_t index) {
    const FibreSizes& s = c.model().topology.sizes();
    write_bp_pos_in_table(s.len_all, 0, c.bp_pos(), root, index);
    write_nucl_pos_in_table(s.no_nucl, 0, c.centres(), root, index);
    write_helpars_in_table(s.itot_mc, 0, c.parameters(), root, index);
    write_bp_nucl_pos_in_table_GRO(s.len_all, 0, c.bp_pos(), s.no_nucl, c.centres(), root, index);
}

// Tells the observer of the iteration; false when it asks to stop.
bool tell(CycleObserver* observer, const CycleRecord& record) {
    if (observer == nullptr) return true;
    observer->iteration_done(record.cursor.psi, record.accepted_count());
    return !observer->stop_requested();
}

}  // namespace

void run_cycle(const FibreModel& model, Conformation& conformation, FibreEngine& engine,
               const CycleProfile& profile, const std::string& root, CycleRecord& record,
               CycleObserver* observer) {
    CycleLedger ledger(model, profile, record, conformation.elastic_energy());
    StepMover mover(model);
    while (ledger.moves_left()) {
        // Draw a move and rebuild the fibre with it.
        const Trial trial = ledger.draw(mover, conformation);
        conformation.begin_trial(trial.move);

        // Overlap test: an overlapping trial is discarded at once.
        const bool overlap = engine.overlap(model, conformation, trial.move);
        ledger.overlap_tested(trial, overlap);
        if (overlap) {
            discard(model, conformation, engine, trial.move);
            ledger.overlapped();
            if (!tell(observer, record)) break;
            continue;
        }

        // Interaction energies and the Metropolis test in eV.
        conformation.place_phosphates();
        const InteractionEnergies e =
            engine.energies(model, conformation, trial.move, trial.move.full || ledger.recorded());
        const double total = test_energy(model, conformation, e, trial.elastic_ev);
        if (ledger.decide(total) == Decision::reject) {
            discard(model, conformation, engine, trial.move);
            ledger.rejected(trial);
            if (!tell(observer, record)) break;
            continue;
        }
        conformation.accept();
        engine.accepted(model, conformation, trial.move);
        const bool snapshot = ledger.accepted(trial, e, total);
        if (snapshot && record.outputs.snapshot_files()) {
            write_snapshot(conformation.settle(), root, record.snapshots);
        }
        if (snapshot) ++record.snapshots;
        ledger.finish();
        if (snapshot) {
            // The engine starts again from the accepted conformation, as a
            // run continued from here does: the two go on alike.
            const AcceptedConformation& accepted = conformation.settle();
            engine.rebuilt(model, conformation);
            if (observer != nullptr) observer->resumable(accepted, record);
        }
        if (!tell(observer, record)) break;
    }
    conformation.settle();
}

}  // namespace mc
