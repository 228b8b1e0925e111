#include "mc/run/fibre_cycle.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <ctime>

#include "mc/fibre/bodies.hpp"
#include "mc/chain/chain.hpp"
#include "mc/fibre/distances.hpp"
#include "mc/model/energy.hpp"
#include "mc/base/errors.hpp"
#include "mc/fibre/fibre.hpp"
#include "mc/model/movers.hpp"
#include "mc/chain/rebuild.hpp"
#include "mc/run/snapshots.hpp"
#include "mc/base/timing.hpp"

namespace mc {

CycleRecord::CycleRecord(int iterations, int snapshot_rows)
    : num_red_mc(iterations), every_move(static_cast<std::size_t>(iterations), 0) {
    overlap_free.reserve(static_cast<std::size_t>(iterations));
    accepted.reserve(static_cast<std::size_t>(iterations));
    overlap_flags.assign(static_cast<std::size_t>(iterations), 0);
    energy_rows.reserve(static_cast<std::size_t>(snapshot_rows));
}

namespace {

void copy_parameters(DoubleTable& to, const DoubleTable& from) {
    std::copy(from.flat().begin(), from.flat().end(), to.flat().begin());
}

// Column `step` of the flexible parameters (the one column a move changes).
void copy_step(DoubleTable& to, const DoubleTable& from, int step) {
    for (int p = 0; p < kStepParams; ++p) to[p][step] = from[p][step];
}

// Full build of all fibre steps, copied whole into the store set.
void full_build(FibreSystem& s) {
    const int l = s.sizes.len_all;
    cart_rec_old(l, kChainOrder, s.helpars_all, s.bp_pos, s.bp_orient, s.rot_mid, s.rot_step);
    transfer_store_to_smart(0, l, s.bp_orient_store, s.bp_pos_store, s.bp_orient, s.bp_pos);
    transfer_R(0, l, s.rot_mid_store, s.rot_step_store, s.rot_mid, s.rot_step);
    repeated_cores(s.helpars_all, s.nucl_pos, s.repeated_core_steps);
}

// The working set (frames and origins) and the store set are two tables
// each. Between trials one of them may lag behind the other from some row on,
// to save copying rows that the next trial rebuilds anyway:
//  - after an accepted move the store set lags from row k (the working set
//    holds the accepted state), since copying now would cost rows k .. L - 1
//    on every accepted move;
//  - after a discarded trial the working set lags from row k (the store set
//    holds the accepted state), since the next trial rebuilds its rows from
//    its own step on.
// The next trial, an observer or the end of the cycle makes them whole again
// (settle_store / store_for_trial), copying only the rows it needs.
// Under an engine that reads the reduced phosphates alone, the rebuilds write
// after the moved step only the base pairs that anything reads until then
// (those of the beads and of the phosphate beads' steps, the row before each
// core and each core's last), and both sets lack the others from some row on
// until settle_store completes them; a trial that starts at such a row
// first walks to it (complete_row).
constexpr int kNoLag = -1;

struct ChainLag {
    int store = kNoLag;   // first row of the store set behind the working set
    int work = kNoLag;    // first row of the working set behind the store set
    int sparse = kNoLag;  // first row from which base pairs may lack in both sets
    // The same for the phosphates (the fibre step from which they lag):
    // after an accepted trial the store set's, after a rejected one the
    // working set's.
    int ph_store = kNoLag;
    int ph_work = kNoLag;
    // The first nucleosome whose centre (one table) a discarded trial left
    // behind the accepted state.
    int centres = kNoLag;
};

int earliest(int lag, int row) {
    return lag == kNoLag ? row : std::min(lag, row);
}

// The base pairs a rebuild writes after the moved step: those of the rows
// the beads and the phosphate placement of the reduced beads read
// (kBeadStride m - 1 and kBeadStride m), the row before each core (its
// centre's) and each core's last; all of them (0) under an engine that
// reads every phosphate or the chain itself.
int core_frame_stride(const FibreSystem& s, bool reduced) {
    return reduced ? s.model.bead_stride : 0;
}

// Row k of the rotation caches back to the store set's; rows k .. L - 1 of
// the frames and origins, and the centres of the cores they carry, lag
// behind it until needed.
void restore_chain(FibreSystem& s, int k, ChainLag& lag) {
    transfer_R(k, k + 1, s.rot_mid, s.rot_step, s.rot_mid_store, s.rot_step_store);
    lag.work = earliest(lag.work, k);
    lag.centres = earliest(lag.centres, first_moved_core(s.nucl_pos, k));
}

// The centres of the nucleosomes that the rebuild from fibre step k moved,
// and of those a discarded trial left behind.
void place_centres(FibreSystem& s, int k, ChainLag& lag) {
    const int first = earliest(lag.centres, first_moved_core(s.nucl_pos, k));
    nucl_positions(s.nucl_centre, s.bp_orient, s.bp_pos, s.model.nucl_offset, s.nucl_pos, first);
    lag.centres = kNoLag;
}

void save_chain(FibreSystem& s, int k, ChainLag& lag) {
    transfer_R(k, k + 1, s.rot_mid_store, s.rot_step_store, s.rot_mid, s.rot_step);
    lag.store = earliest(lag.store, k);
}

// The first reduced phosphate bead whose step a move at fibre step k changes.
int first_changed_bead(const FibreSystem& s, int k) {
    const int stride = s.model.bead_stride;
    return (k + stride - 1) / stride;
}

// Phosphate rows kPhosphateStride m and the next for the reduced beads m from
// `first` on: the rows an engine with reduced_phosphates() reads.
// Rows are addressed in the data blocks (the row pointers would be one more
// cache line per bead).
void copy_reduced_phosphates(DoubleTable& to, const DoubleTable& from, int first, int beads,
                             int ph_stride) {
    const std::ptrdiff_t to_cols = to.cols();
    const std::ptrdiff_t from_cols = from.cols();
    for (int m = first; m < beads; ++m) {
        const std::ptrdiff_t row = ph_stride * m;
        double* t = to.data() + row * to_cols;
        const double* f = from.data() + row * from_cols;
        for (int c = 0; c < 3; ++c) t[c] = f[c];
        for (int c = 0; c < 3; ++c) t[to_cols + c] = f[from_cols + c];
    }
}

// The phosphates of fibre steps first .. end - 1 (or of the reduced beads
// among them), end at most L + 1, from one table into the other.
void copy_phosphates(const FibreSystem& s, DoubleTable& to, const DoubleTable& from, int first,
                     int end, bool reduced) {
    if (reduced) {
        copy_reduced_phosphates(to, from, first_changed_bead(s, first),
                                std::min(first_changed_bead(s, end), s.sizes.red_ph),
                                s.model.phosphate_stride());
    } else {
        transfer_ph_pos(2 * first, 2 * end, to, from);
    }
}

// Before a trial places the phosphates of steps k onwards: the store set
// holds the accepted ones whole (a lagging store set is exchanged with the
// working set, which then lags instead) and the working set takes those of
// the steps before k it lacks.
void phosphates_for_trial(FibreSystem& s, int k, ChainLag& lag, bool reduced) {
    if (lag.ph_store != kNoLag) {
        s.ph_xyz.swap(s.ph_xyz_store);
        lag.ph_work = lag.ph_store;
        lag.ph_store = kNoLag;
    }
    if (lag.ph_work == kNoLag) return;
    copy_phosphates(s, s.ph_xyz, s.ph_xyz_store, lag.ph_work, std::max(lag.ph_work, k), reduced);
    lag.ph_work = kNoLag;
}

// The reduced beads' phosphates placed while a rebuild goes on, bead by bead
// as the rows they read are written (rows kBeadStride m - 1 and kBeadStride
// m for bead m), while those rows are still in the cache.
struct ReducedPlacement {
    FibreSystem& s;
    int next_bead;

    static void rows_written(void* context, int end) {
        auto& p = *static_cast<ReducedPlacement*>(context);
        const int beads = std::min(first_changed_bead(p.s, end), p.s.sizes.red_ph);
        if (beads <= p.next_bead) return;
        reduced_ph_pos(p.s.sizes.len_all + 1, p.s.bp_pos, p.s.bp_orient,
                       p.s.model.phosphate_radius, p.s.ph_xyz, p.next_bead, beads,
                       p.s.model.bead_stride);
        p.next_bead = beads;
    }
};

// The phosphates of fibre steps k onwards (or of the reduced beads among them).
void place_phosphates(FibreSystem& s, int k, bool reduced) {
    const int l = s.sizes.len_all;
    if (reduced) {
        reduced_ph_pos(l + 1, s.bp_pos, s.bp_orient, s.model.phosphate_radius, s.ph_xyz,
                       first_changed_bead(s, k), s.sizes.red_ph, s.model.bead_stride);
    } else {
        partial_ph_pos(l + 1, s.ph_mid, s.bp_pos0, s.bp_orient, s.model.phosphate_radius, s.ph_xyz,
                       k);
    }
}

// Both sets complete again: the lagging rows copied from the other set.
void settle_store(FibreSystem& s, ChainLag& lag, bool reduced) {
    const int l = s.sizes.len_all;
    if (lag.ph_store != kNoLag) {
        copy_phosphates(s, s.ph_xyz_store, s.ph_xyz, lag.ph_store, l + 1, reduced);
    }
    if (lag.ph_work != kNoLag) {
        copy_phosphates(s, s.ph_xyz, s.ph_xyz_store, lag.ph_work, l + 1, reduced);
    }
    if (lag.store != kNoLag) {
        transfer_store_to_smart(lag.store, l, s.bp_orient_store, s.bp_pos_store, s.bp_orient,
                                s.bp_pos);
    }
    if (lag.work != kNoLag) {
        transfer_store_to_smart(lag.work, l, s.bp_orient, s.bp_pos, s.bp_orient_store,
                                s.bp_pos_store);
    }
    if (lag.centres != kNoLag) {
        nucl_positions(s.nucl_centre, s.bp_orient, s.bp_pos, s.model.nucl_offset, s.nucl_pos,
                       lag.centres);
    }
    if (lag.sparse != kNoLag) {
        // Both sets now hold the accepted chain, the caches its rotations.
        complete_base_pairs(l, lag.sparse, s.helpars_all, s.bp_pos, s.bp_orient, s.rot_mid,
                            s.rot_step, s.repeated_core_steps);
        complete_base_pairs(l, lag.sparse, s.helpars_all, s.bp_pos_store, s.bp_orient_store,
                            s.rot_mid, s.rot_step, s.repeated_core_steps);
    }
    lag = {};
}

// Before a trial rebuilds rows k .. L - 1 of the working set: the store set
// holds the accepted state whole (a lagging store set is exchanged with the
// working set, which then lags instead), and the working set takes the rows
// before k it lacks; rows from k on are rebuilt. Only rows lag .. k - 1 are
// copied, and of those from lag.sparse on only the base pairs the rebuilds
// write (the others lack in both sets); row k - 1, where the rebuild
// starts, is then walked to if it is one of those.
void store_for_trial(FibreSystem& s, int k, ChainLag& lag, int frame_stride) {
    if (lag.store != kNoLag) {
        s.bp_pos.swap(s.bp_pos_store);
        s.bp_orient.swap(s.bp_orient_store);
        lag.work = lag.store;
        lag.store = kNoLag;
    }
    if (lag.work != kNoLag) {
        const int end = std::max(lag.work, k);
        if (lag.sparse == kNoLag) {
            transfer_store_to_smart(lag.work, end, s.bp_orient, s.bp_pos, s.bp_orient_store,
                                    s.bp_pos_store);
        } else {
            transfer_written_rows(lag.work, end, s.bp_orient, s.bp_pos, s.bp_orient_store,
                                  s.bp_pos_store, s.repeated_core_steps, lag.sparse, frame_stride);
        }
        lag.work = kNoLag;
    }
    if (lag.sparse != kNoLag) {
        complete_row(s.sizes.len_all, k - 1, lag.sparse, frame_stride, s.helpars_all, s.bp_pos,
                     s.bp_orient, s.rot_mid, s.rot_step);
    }
}

void place_all_phosphates(FibreSystem& s, bool reduced) {
    place_phosphates(s, 0, reduced);
    copy_phosphates(s, s.ph_xyz_store, s.ph_xyz, 0, s.sizes.len_all + 1, reduced);
}

// After the pre-start moves a move changes one flexible step: only its
// column of helpars_all (fibre step k) differs from the last assembly.
void assemble_step(FibreSystem& s, int moved, int k) {
    for (int p = 0; p < kStepParams; ++p) s.helpars_all[p][k] = s.helpars_mc[p][moved];
}

// The parameters and the per-step energy of the moved step back to the
// saved state, and its column of helpars_all with them.
void restore_parameters(FibreSystem& s, int moved, int k) {
    copy_step(s.helpars_mc, s.helpars_mc_saved, moved);
    s.step_energy[moved] = energ(moved, s.helpars_mc, s.model.eq_mc, s.model.stif_mc, s.deviation);
    assemble_step(s, moved, k);
}

void write_snapshot(const FibreSystem& s, const std::string& root, int index) {
    const int l = s.sizes.len_all;
    const int nn = s.sizes.no_nucl;
    write_bp_pos_in_table(l, 0, s.bp_pos, root, index);
    write_nucl_pos_in_table(nn, 0, s.nucl_centre, root, index);
    write_helpars_in_table(s.sizes.itot_mc, 0, s.helpars_mc, root, index);
    write_bp_nucl_pos_in_table_GRO(l, 0, s.bp_pos, nn, s.nucl_centre, root, index);
}

}  // namespace

void rebuild_from_parameters(FibreSystem& s, FibreEngine& engine) {
    const int l = s.sizes.len_all;
    cmb_link_nucl(s.helpars_mc, s.model.helpars_nucl, s.helpars_all, s.model.names_mc,
                  s.model.names_nucl, s.names_all, s.nucl_pos, l, 0);
    full_build(s);
    nucl_positions(s.nucl_centre, s.bp_orient, s.bp_pos, s.model.nucl_offset, s.nucl_pos);
    refresh_bp_pos0(l + 1, s.bp_pos0, s.bp_pos);
    place_all_phosphates(s, engine.reduced_phosphates());
    engine.rebuilt(s);
}

void run_cycle(FibreSystem& s, FibreEngine& engine, const CycleProfile& profile,
               const std::string& root, CycleRecord& record, CycleObserver* observer) {
    const int n = s.sizes.itot_mc;
    const int l = s.sizes.len_all;
    const bool reduced = engine.reduced_phosphates();
    const int frame_stride = core_frame_stride(s, reduced);
    const FibreModel& m = s.model;
    const MoverTables mover{s.step_energy, s.mover_work, s.helpars_mc, s.step_sizes,
                            m.eq_mc,       m.stif_mc,    s.deviation};

    CycleCursor& cursor = record.cursor;
    int psi = cursor.psi;
    int start_sim = cursor.start_sim;
    ChainLag store_lag;
    int repeats = cursor.repeats;
    double trial_elastic = cursor.resumed ? cursor.trial_elastic : s.initial_elastic_energy;
    // Where the cycle stands at the end of an iteration.
    const auto keep_cursor = [&] { cursor = {psi, start_sim, repeats, trial_elastic, true}; };
    // The saved parameters are those before the current move: a move
    // changes one column, which an accepted move then saves.
    copy_parameters(s.helpars_mc_saved, s.helpars_mc);

    while (psi < record.num_red_mc) {
        const std::clock_t started = std::clock();
        if (profile.progress_lines && psi % 10000 == 0) {
            std::printf("psi %d start_sim %d\n", psi, start_sim);
        }
        if (start_sim == 2) {
            --psi;
            // A start that overlaps everywhere would repeat its first move forever.
            if (++repeats > kMaxPrestartRepeats) {
                throw Error("the pre-start move " + std::to_string(psi) + " failed " +
                            std::to_string(kMaxPrestartRepeats) +
                            " times in a row: the starting conformation overlaps "
                            "(fibreprep reports where)");
            }
        } else {
            repeats = 0;
        }
        const bool prestart = psi < 2;

        // Move one flexible step; the mover applies it without a test. The
        // per-step energies are those of helpars_mc (formed in full for the
        // pre-start moves, kept step by step afterwards).
        if (prestart) energy(n, s.helpars_mc, m.eq_mc, s.energy_work, m.stif_mc, s.step_energy);
        const double old_elastic = prestart ? elastic_total(s) : trial_elastic;
        const SingleMoveResult move =
            monte_carlo_ind(1, n, mover, old_elastic, 0.0, m.boltzmann_kcal,
                            m.settings.temperature, kApplyAll);
        const double reduced_elastic = move.new_total_ev;
        trial_elastic = m.kcal_per_ev * reduced_elastic;
        record.every_move[psi] = move.moved_step;

        // Assemble and rebuild the fibre.
        int k;
        if (prestart) {
            k = cmb_link_nucl(s.helpars_mc, m.helpars_nucl, s.helpars_all, m.names_mc,
                              m.names_nucl, s.names_all, s.nucl_pos, l, move.moved_step);
            full_build(s);
            store_lag = {};
        } else {
            k = fibre_step_of_flexible(s.nucl_pos, move.moved_step);
            assemble_step(s, move.moved_step, k);
            store_for_trial(s, k, store_lag, frame_stride);
            // The reduced phosphates are placed as the rebuild writes the
            // rows they read (an overlapping trial then leaves them behind
            // as a rejected one does); every other phosphate after the
            // overlap test.
            RebuildProgress progress;
            ReducedPlacement placement{s, first_changed_bead(s, k)};
            if (reduced) {
                phosphates_for_trial(s, k, store_lag, reduced);
                progress.rows_written = &ReducedPlacement::rows_written;
                progress.context = &placement;
            }
            end_to_end_dist_fast(l, k, kChainOrder, s.helpars_all, s.bp_pos, s.bp_orient, s.rot_mid,
                                 s.rot_step, s.repeated_core_steps, frame_stride, progress);
            if (frame_stride > 0) store_lag.sparse = earliest(store_lag.sparse, k + 1);
        }

        // Overlap test: an overlapping trial is discarded at once.
        place_centres(s, prestart ? 0 : k, store_lag);
        const bool overlap = engine.overlap(s, k, prestart);
        if (profile.overlap_flags) record.overlap_flags[psi] = overlap ? 1 : 0;
        if (overlap) {
            if (psi == 0 && profile.repeat_prestart) start_sim = 2;
            if (psi >= 1) trial_elastic = record.accepted_elastic;
            restore_parameters(s, move.moved_step, k);
            restore_chain(s, k, store_lag);
            if (reduced && !prestart) store_lag.ph_work = earliest(store_lag.ph_work, k);
            engine.discarded(s, k);
            // A pre-start build overwrote the store set: rebuild the kept state.
            if (prestart) {
                rebuild_from_parameters(s, engine);
                store_lag = {};
            }
            ++psi;
            keep_cursor();
            if (observer != nullptr) {
                if (observer->reads_conformation()) settle_store(s, store_lag, reduced);
                observer->iteration_done(psi, record.accepted_count());
                if (observer->stop_requested()) break;
            }
            continue;
        }
        if (psi > 0) record.overlap_free.push_back(move.moved_step);

        // Phosphates, interaction energies and the Metropolis test in eV.
        if (prestart) {
            place_all_phosphates(s, reduced);
        } else if (!reduced) {
            phosphates_for_trial(s, k, store_lag, reduced);
            place_phosphates(s, k, reduced);
        }
        // Energies the run records (an energy row if this trial is accepted,
        // the parameter file after the last iteration) are formed from scratch.
        const int accepted_if = record.accepted_count() + (psi > 0 ? 1 : 0);
        const bool recorded = (profile.snapshots && accepted_if % kSnapshotInterval == 0) ||
                              psi + 1 == record.num_red_mc;
        const InteractionEnergies e = engine.energies(s, k, prestart || recorded);
        const double trial_total =
            e.bead_lj + e.bead_dh + reduced_elastic / m.settings.elastic_divisor + e.nucl_dh +
            e.nucl_lj;
        record.trial_total = trial_total;
        record.any_trial = true;
        const int decision =
            metropolis(m.boltzmann_ev, m.settings.temperature, record.accepted_total, trial_total);
        bool snapshot = false;

        if (decision == kReject) {
            if (prestart && profile.repeat_prestart) start_sim = 2;
            restore_parameters(s, move.moved_step, k);
            if (!prestart) {
                restore_chain(s, k, store_lag);
                store_lag.ph_work = earliest(store_lag.ph_work, k);
            }
            engine.discarded(s, k);
            if (prestart) rebuild_from_parameters(s, engine);
        } else {
            if (prestart) {
                start_sim = 1;
            } else {
                save_chain(s, k, store_lag);
                store_lag.ph_store = earliest(store_lag.ph_store, k);
            }
            copy_step(s.helpars_mc_saved, s.helpars_mc, move.moved_step);
            engine.accepted(s, k);
            record.accepted_elastic = trial_elastic;
            record.accepted_total = trial_total;
            if (psi > 0) record.accepted.push_back(move.moved_step);
            const int accepted_count = record.accepted_count();
            snapshot = profile.snapshots && accepted_count % kSnapshotInterval == 0;
            if (snapshot) {
                record.energy_rows.push_back(
                    {static_cast<double>(psi), static_cast<double>(accepted_count), e.bead_lj,
                     e.bead_dh, e.nucl_lj, e.nucl_dh, reduced_elastic / m.settings.elastic_divisor,
                     trial_total});
                // The snapshot writes every base pair.
                settle_store(s, store_lag, reduced);
                write_snapshot(s, root, record.snapshots);
                ++record.snapshots;
            }
        }
        record.last_iteration_ms = elapsed_ms(started);
        trial_elastic = record.accepted_elastic;
        ++psi;
        keep_cursor();
        if (snapshot) {
            // The engine starts again from the accepted conformation, as a
            // run continued from here does: the two go on alike.
            settle_store(s, store_lag, reduced);
            engine.rebuilt(s);
            if (observer != nullptr) observer->resumable(s, record);
        }
        if (observer != nullptr) {
            if (observer->reads_conformation()) settle_store(s, store_lag, reduced);
            observer->iteration_done(psi, record.accepted_count());
            if (observer->stop_requested()) break;
        }
    }
    settle_store(s, store_lag, reduced);
}

}  // namespace mc
