#include "mc/fibre/conformation.hpp"

#include <algorithm>
#include <cstddef>

#include "mc/base/errors.hpp"
#include "mc/chain/chain.hpp"
#include "mc/fibre/bodies.hpp"
#include "mc/fibre/distances.hpp"
#include "mc/fibre/fibre.hpp"
#include "mc/model/energy.hpp"

namespace mc {

namespace {

constexpr int kNoLag = -1;

int earliest(int lag, int row) {
    return lag == kNoLag ? row : std::min(lag, row);
}

ChainSet chain_set(int steps) {
    return {dbl_aloc2d(steps, 3), dbl_aloc3d(steps, 3, 3), dbl_aloc3d(steps, 3, 3),
            dbl_aloc3d(steps, 3, 3), dbl_aloc2d(2 * steps + 2, 3)};
}

// Phosphate rows ph_stride m and the next for the reduced beads m from
// `first` on. Rows are addressed in the data blocks (the row pointers would
// be one more cache line per bead).
void copy_reduced_phosphates(DoubleTable& to, const DoubleTable& from, int first, int beads,
                             int ph_stride) {
    const std::ptrdiff_t to_cols = to.cols();
    const std::ptrdiff_t from_cols = from.cols();
    for (int m = first; m < beads; ++m) {
        const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(ph_stride) * m;
        double* t = to.data() + row * to_cols;
        const double* f = from.data() + row * from_cols;
        for (int c = 0; c < 3; ++c) t[c] = f[c];
        for (int c = 0; c < 3; ++c) t[to_cols + c] = f[from_cols + c];
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// The accepted conformation.

const FibreModel& AcceptedConformation::model() const {
    return c_.model_;
}
const DoubleTable& AcceptedConformation::parameters() const {
    return c_.helpars_mc_;
}
std::span<const double> AcceptedConformation::step_energy() const {
    return c_.step_energy_;
}
const DoubleTable& AcceptedConformation::bp_pos() const {
    return c_.work_.bp_pos;
}
const DoubleTable3& AcceptedConformation::bp_orient() const {
    return c_.work_.bp_orient;
}
const DoubleTable& AcceptedConformation::centres() const {
    return c_.nucl_centre_;
}
const ChainSet& AcceptedConformation::working() const {
    return c_.work_;
}
const ChainSet& AcceptedConformation::store() const {
    return c_.store_;
}

const double* AcceptedConformation::origin(int b) const {
    return b == 0 ? BodyRows::kOrigin.data() : c_.work_.bp_pos[b - 1];
}

// ---------------------------------------------------------------------------
// Set-up, parameters and full builds.

Conformation::Conformation(const FibreModel& model, RowUpkeep upkeep,
                           const StartingParameters& start)
    : model_(model), upkeep_(upkeep) {
    const FibreSizes& s = model_.topology.sizes();
    const int n = s.itot_mc;
    const int l = s.len_all;
    helpars_mc_ = dbl_aloc2d(kStepParams, n);
    helpars_mc_saved_ = dbl_aloc2d(kStepParams, n);
    step_energy_.assign(static_cast<std::size_t>(n), 0.0);
    energy_work_ = dbl_aloc2d(kStepParams, n);
    helpars_all_ = dbl_aloc2d(kStepParams, l);
    names_all_ = char_aloc2d(l, kNameSlot);
    work_ = chain_set(l);
    store_ = chain_set(l);
    repeated_core_steps_.reserve(static_cast<std::size_t>(s.no_nucl));
    bp_pos0_ = dbl_aloc2d(l + 1, 3);
    ph_mid_ = dbl_aloc2d(l + 1, 3);
    nucl_centre_ = dbl_aloc2d(s.no_nucl, 3);
    fl_pos_ = dbl_aloc2d(model_.free_particles, 3);
    const std::array<double, 3> centre{0.0, 0.0, 0.0};
    initial_fl_pos(model_.free_particles, centre, fl_pos_, model_.free_particle_cube);
    set_parameters(start.parameters, start.step_energy);
}

double Conformation::elastic_energy() const {
    double total = 0.0;
    for (double e : step_energy_) total += e;
    return total;
}

void Conformation::refresh_step_energies() {
    energy(model_.topology.flexible_steps(), helpars_mc_, model_.eq_mc, energy_work_,
           model_.stif_mc, step_energy_);
}

MoverTables Conformation::mover_tables(DoubleTable& trial, std::span<double, 6> step_size,
                                       std::span<double, 6> deviation) {
    return {step_energy_, trial, helpars_mc_, step_size, model_.eq_mc, model_.stif_mc, deviation};
}

void Conformation::set_parameters(const DoubleTable& parameters,
                                  std::span<const double> step_energy) {
    if (parameters.rows() != helpars_mc_.rows() || parameters.cols() != helpars_mc_.cols() ||
        step_energy.size() != step_energy_.size()) {
        throw Error("conformation: parameters of another fibre");
    }
    helpars_mc_ = parameters;
    std::copy(step_energy.begin(), step_energy.end(), step_energy_.begin());
    // The saved parameters are those before the current move: a move changes
    // one column, which an accepted move then saves.
    helpars_mc_saved_ = helpars_mc_;
    build_all();
}

// Full build of all fibre steps, copied whole into the store set.
void Conformation::full_build() {
    const int l = model_.topology.fibre_steps();
    build_chain(l, kChainOrder, helpars_all_, work_.bp_pos, work_.bp_orient, work_.rot_mid,
                work_.rot_step);
    copy_chain_rows(0, l, store_.bp_orient, store_.bp_pos, work_.bp_orient, work_.bp_pos);
    copy_rotation_rows(0, l, store_.rot_mid, store_.rot_step, work_.rot_mid, work_.rot_step);
    repeated_cores(helpars_all_, model_.topology.positions(), repeated_core_steps_);
}

void Conformation::build_all() {
    const int l = model_.topology.fibre_steps();
    cmb_link_nucl(helpars_mc_, model_.helpars_nucl, helpars_all_, model_.names_mc,
                  model_.names_nucl, names_all_, model_.topology.positions(), l, 0);
    full_build();
    nucl_positions(nucl_centre_, work_.bp_orient, work_.bp_pos, model_.nucl_offset,
                   model_.topology.positions());
    refresh_bp_pos0(l + 1, bp_pos0_, work_.bp_pos);
    place_all_phosphates();
    lag_ = {};
    in_trial_ = false;
    working_behind_ = false;
    point_bodies();
}

void Conformation::point_bodies() {
    // Bead m on row stride m - 1: the rows addressed in the data block (the
    // row pointers would be one more cache line per bead).
    bodies_.pos_ = work_.bp_pos.data();
    bodies_.pos_cols_ = work_.bp_pos.cols();
    bodies_.bead_step_ = bodies_.pos_cols_ * model_.bead_stride;
    bodies_.centres_ = nucl_centre_.data();
    bodies_.centre_cols_ = nucl_centre_.cols();
    bodies_.ph_ = work_.ph_xyz.data();
    bodies_.stride_ = model_.bead_stride;
}

const BodyRows& Conformation::bodies() const {
    if (working_behind_)
        throw Error("conformation: the working set was read after a discarded trial");
    return bodies_;
}

std::array<double, 3> Conformation::chain_end() const {
    bodies();
    const double* end = work_.bp_pos[model_.topology.fibre_steps() - 1];
    return {end[0], end[1], end[2]};
}

ChainRows Conformation::every_row() const {
    bodies();
    if (upkeep_ != RowUpkeep::every_row) {
        throw Error(
            "conformation: every row was asked of a conformation that keeps the bodies' "
            "rows alone");
    }
    return {work_.bp_pos, work_.bp_orient, work_.ph_xyz, nucl_centre_, fl_pos_};
}

// ---------------------------------------------------------------------------
// Phosphates.

// The first reduced phosphate bead whose step a move at fibre step k changes.
int Conformation::first_changed_bead(int k) const {
    const int stride = model_.bead_stride;
    return (k + stride - 1) / stride;
}

// The phosphates of fibre steps first .. end - 1 (or of the reduced beads
// among them), end at most L + 1, from one table into the other.
void Conformation::copy_phosphates(DoubleTable& to, const DoubleTable& from, int first,
                                   int end) const {
    if (reduced()) {
        copy_reduced_phosphates(to, from, first_changed_bead(first),
                                std::min(first_changed_bead(end), model_.topology.sizes().red_ph),
                                model_.phosphate_stride());
    } else {
        copy_phosphate_rows(2 * first, 2 * end, to, from);
    }
}

// Before a trial places the phosphates of steps k onwards: the store set
// holds the accepted ones whole (a lagging store set is exchanged with the
// working set, which then lags instead) and the working set takes those of
// the steps before k it lacks.
void Conformation::phosphates_for_trial(int k) {
    if (lag_.ph_store != kNoLag) {
        work_.ph_xyz.swap(store_.ph_xyz);
        lag_.ph_work = lag_.ph_store;
        lag_.ph_store = kNoLag;
    }
    if (lag_.ph_work == kNoLag) return;
    copy_phosphates(work_.ph_xyz, store_.ph_xyz, lag_.ph_work, std::max(lag_.ph_work, k));
    lag_.ph_work = kNoLag;
}

// The phosphates of fibre steps k onwards (or of the reduced beads among
// them). The phosphates of every row are placed from the origins with base
// pair 0 (bp_pos0), refreshed from the chain first.
void Conformation::place_phosphates_from(int k) {
    const int l = model_.topology.fibre_steps();
    if (reduced()) {
        reduced_ph_pos(l + 1, work_.bp_pos, work_.bp_orient, model_.phosphate_radius, work_.ph_xyz,
                       first_changed_bead(k), model_.topology.sizes().red_ph, model_.bead_stride);
    } else {
        refresh_bp_pos0(l + 1, bp_pos0_, work_.bp_pos);
        partial_ph_pos(l + 1, ph_mid_, bp_pos0_, work_.bp_orient, model_.phosphate_radius,
                       work_.ph_xyz, k);
    }
}

void Conformation::place_all_phosphates() {
    place_phosphates_from(0);
    copy_phosphates(store_.ph_xyz, work_.ph_xyz, 0, model_.topology.fibre_steps() + 1);
}

// ---------------------------------------------------------------------------
// Trials.

// After the pre-start moves a move changes one flexible step: only its
// column of helpars_all (fibre step k) differs from the last assembly.
void Conformation::assemble_step(int flexible, int k) {
    for (int p = 0; p < kStepParams; ++p) helpars_all_[p][k] = helpars_mc_[p][flexible];
}

// The parameters and the per-step energy of the moved step back to the
// saved state, and its column of helpars_all with them.
void Conformation::restore_parameters() {
    const int moved = trial_.flexible_step;
    for (int p = 0; p < kStepParams; ++p) helpars_mc_[p][moved] = helpars_mc_saved_[p][moved];
    step_energy_[static_cast<std::size_t>(moved)] =
        energ(moved, helpars_mc_, model_.eq_mc, model_.stif_mc, deviation_);
    assemble_step(moved, trial_.fibre_step);
}

// Before a trial rebuilds rows k .. L - 1 of the working set: the store set
// holds the accepted state whole (a lagging store set is exchanged with the
// working set, which then lags instead), and the working set takes the rows
// before k it lacks; rows from k on are rebuilt. Only rows lag .. k - 1 are
// copied, and of those from lag.sparse on only the base pairs the rebuilds
// write (the others lack in both sets); row k - 1, where the rebuild
// starts, is then walked to if it is one of those.
void Conformation::rows_for_trial(int k) {
    if (lag_.store != kNoLag) {
        work_.bp_pos.swap(store_.bp_pos);
        work_.bp_orient.swap(store_.bp_orient);
        lag_.work = lag_.store;
        lag_.store = kNoLag;
    }
    if (lag_.work != kNoLag) {
        const int end = std::max(lag_.work, k);
        if (lag_.sparse == kNoLag) {
            copy_chain_rows(lag_.work, end, work_.bp_orient, work_.bp_pos, store_.bp_orient,
                            store_.bp_pos);
        } else {
            copy_written_rows(lag_.work, end, work_.bp_orient, work_.bp_pos, store_.bp_orient,
                              store_.bp_pos, repeated_core_steps_, lag_.sparse, frame_stride());
        }
        lag_.work = kNoLag;
    }
    if (lag_.sparse != kNoLag) {
        complete_row(model_.topology.fibre_steps(), k - 1, lag_.sparse, frame_stride(),
                     helpars_all_, work_.bp_pos, work_.bp_orient, work_.rot_mid, work_.rot_step);
    }
}

// The reduced beads' phosphates placed while a rebuild goes on, bead by bead
// as the rows they read are written (rows stride m - 1 and stride m for bead
// m), while those rows are still in the cache.
struct Conformation::ReducedPlacement {
    Conformation& c;
    int next_bead;

    static void rows_written(void* context, int end) {
        auto& p = *static_cast<ReducedPlacement*>(context);
        const FibreModel& m = p.c.model_;
        const int beads = std::min(p.c.first_changed_bead(end), m.topology.sizes().red_ph);
        if (beads <= p.next_bead) return;
        reduced_ph_pos(m.topology.fibre_steps() + 1, p.c.work_.bp_pos, p.c.work_.bp_orient,
                       m.phosphate_radius, p.c.work_.ph_xyz, p.next_bead, beads, m.bead_stride);
        p.next_bead = beads;
    }
};

// The incremental rebuild from fibre step k. The reduced phosphates are
// placed as the rebuild writes the rows they read (an overlapping trial
// then leaves them behind as a rejected one does); every other phosphate
// after the overlap test.
void Conformation::rebuild_from(int k) {
    rows_for_trial(k);
    RebuildProgress progress;
    ReducedPlacement placement{*this, first_changed_bead(k)};
    if (reduced()) {
        phosphates_for_trial(k);
        progress.rows_written = &ReducedPlacement::rows_written;
        progress.context = &placement;
        trial_phosphates_ = true;
    }
    rebuild_from_step(model_.topology.fibre_steps(), k, kChainOrder, helpars_all_, work_.bp_pos,
                      work_.bp_orient, work_.rot_mid, work_.rot_step, repeated_core_steps_,
                      frame_stride(), progress);
    if (reduced()) lag_.sparse = earliest(lag_.sparse, k + 1);
}

// The centres of the nucleosomes that the rebuild from fibre step k moved,
// and of those a discarded trial left behind.
void Conformation::place_centres(int k) {
    const int first = earliest(lag_.centres, model_.topology.first_moved_core(k));
    nucl_positions(nucl_centre_, work_.bp_orient, work_.bp_pos, model_.nucl_offset,
                   model_.topology.positions(), first);
    lag_.centres = kNoLag;
}

void Conformation::begin_trial(const TrialMove& move) {
    if (in_trial_) throw Error("conformation: a trial began before the last one ended");
    trial_ = move;
    in_trial_ = true;
    trial_phosphates_ = false;
    working_behind_ = false;
    if (move.full) {
        cmb_link_nucl(helpars_mc_, model_.helpars_nucl, helpars_all_, model_.names_mc,
                      model_.names_nucl, names_all_, model_.topology.positions(),
                      model_.topology.fibre_steps(), move.flexible_step);
        full_build();
        lag_ = {};
        place_centres(0);
    } else {
        assemble_step(move.flexible_step, move.fibre_step);
        rebuild_from(move.fibre_step);
        place_centres(move.fibre_step);
    }
    point_bodies();
}

void Conformation::place_phosphates() {
    if (trial_.full) {
        place_all_phosphates();
    } else if (!reduced()) {
        phosphates_for_trial(trial_.fibre_step);
        place_phosphates_from(trial_.fibre_step);
    }
    trial_phosphates_ = true;
    point_bodies();
}

void Conformation::accept() {
    if (!in_trial_ || !trial_phosphates_) {
        throw Error("conformation: a trial was accepted before its phosphates were placed");
    }
    const int moved = trial_.flexible_step;
    const int k = trial_.fibre_step;
    if (!trial_.full) {
        // A full build copied every row into the store set already.
        copy_rotation_rows(k, k + 1, store_.rot_mid, store_.rot_step, work_.rot_mid,
                           work_.rot_step);
        lag_.store = earliest(lag_.store, k);
        lag_.ph_store = earliest(lag_.ph_store, k);
    }
    for (int p = 0; p < kStepParams; ++p) helpars_mc_saved_[p][moved] = helpars_mc_[p][moved];
    in_trial_ = false;
}

void Conformation::reject() {
    if (!in_trial_) throw Error("conformation: no trial to reject");
    restore_parameters();
    const int k = trial_.fibre_step;
    in_trial_ = false;
    if (trial_.full) {
        // A full build overwrote the store set: rebuild the kept state.
        build_all();
        return;
    }
    // Row k of the rotation caches back to the store set's; rows k .. L - 1
    // of the frames and origins, and the centres of the cores they carry,
    // lag behind it until needed.
    copy_rotation_rows(k, k + 1, work_.rot_mid, work_.rot_step, store_.rot_mid, store_.rot_step);
    lag_.work = earliest(lag_.work, k);
    lag_.centres = earliest(lag_.centres, model_.topology.first_moved_core(k));
    if (trial_phosphates_) lag_.ph_work = earliest(lag_.ph_work, k);
    working_behind_ = true;
}

// Both sets complete again: the lagging rows copied from the other set.
void Conformation::settle_lag() {
    const int l = model_.topology.fibre_steps();
    if (lag_.ph_store != kNoLag) copy_phosphates(store_.ph_xyz, work_.ph_xyz, lag_.ph_store, l + 1);
    if (lag_.ph_work != kNoLag) copy_phosphates(work_.ph_xyz, store_.ph_xyz, lag_.ph_work, l + 1);
    if (lag_.store != kNoLag) {
        copy_chain_rows(lag_.store, l, store_.bp_orient, store_.bp_pos, work_.bp_orient,
                        work_.bp_pos);
    }
    if (lag_.work != kNoLag) {
        copy_chain_rows(lag_.work, l, work_.bp_orient, work_.bp_pos, store_.bp_orient,
                        store_.bp_pos);
    }
    if (lag_.centres != kNoLag) {
        nucl_positions(nucl_centre_, work_.bp_orient, work_.bp_pos, model_.nucl_offset,
                       model_.topology.positions(), lag_.centres);
    }
    if (lag_.sparse != kNoLag) {
        // Both sets now hold the accepted chain, the caches its rotations.
        complete_base_pairs(l, lag_.sparse, helpars_all_, work_.bp_pos, work_.bp_orient,
                            work_.rot_mid, work_.rot_step, repeated_core_steps_);
        complete_base_pairs(l, lag_.sparse, helpars_all_, store_.bp_pos, store_.bp_orient,
                            work_.rot_mid, work_.rot_step, repeated_core_steps_);
    }
    lag_ = {};
}

const AcceptedConformation& Conformation::settle() {
    if (in_trial_) throw Error("conformation: settled during a trial");
    settle_lag();
    working_behind_ = false;
    point_bodies();
    return accepted_;
}

}  // namespace mc
