#include "mc/engine/fast_engine.hpp"

#include <algorithm>
#include <climits>
#include <vector>

#include "mc/fibre/bodies.hpp"
#include "mc/fibre/distances.hpp"
#include "mc/base/errors.hpp"
#include "mc/engine/body_tree.hpp"
#include "mc/engine/fast_bodies.hpp"
#include "mc/fibre/interactions.hpp"
#include "mc/engine/pair_class.hpp"
#include "mc/base/random.hpp"

namespace mc {

namespace {

using fast::BodySet;
using fast::PairClass;
using fast::PairKind;
using fast::PairSpec;
using fast::Split;

constexpr int kClean = INT_MAX;
// Tree culling: for classes of at least kTreeClassFrom rows x column blocks,
// for runs of pairs of at least kTreeRunFrom (measured: below these, testing
// every column group is as fast as walking the trees and keeping them).
constexpr std::int64_t kTreeClassFrom = 8192;
constexpr std::int64_t kTreeRunFrom = 1024;

class FastEngine final : public FibreEngine {
  public:
    explicit FastEngine(const FastEngineOptions& options) : options_(options) {}

    bool overlap(const FibreModel& m, const Conformation& c, const TrialMove& move) override;
    InteractionEnergies energies(const FibreModel& m, const Conformation& c, const TrialMove& move,
                                 bool full) override;
    void accepted(const FibreModel& m, const Conformation& c, const TrialMove& move) override;
    void discarded(const TrialMove& move) override;
    void rebuilt(const FibreModel& m, const Conformation& c) override;
    RowUpkeep upkeep() const override { return RowUpkeep::body_rows; }
    std::string name() const override { return "fast"; }

    FastEngineStats stats() const {
        FastEngineStats out = stats_;
        for (const PairClass* c : classes()) {
            out.watched_pairs += c->watched();
            out.pairs += c->pairs_evaluated();
            out.groups += c->groups_tested();
            out.groups_skipped += c->groups_skipped();
        }
        return out;
    }

  private:
    void set_up(const FibreModel& m);
    void set_up_bodies(const FibreModel& m);
    void set_up_classes(const FibreModel& m);
    void gather_beads(const BodyRows& rows, int from);
    void gather_nucleosomes(const BodyRows& rows);
    void gather_phosphates(const BodyRows& rows, int from);
    bool evaluate_from_scratch(const Conformation& c);
    void accept_trees() {
        for (TreeOf& t : trees_) {
            if (t.used) t.tree->accept();
        }
    }
    void refit(int which, const BodySet& set, int from) {
        if (trees_[which].used) trees_[which].tree->refit(set, from);
    }

    // Which bodies a move at fibre step k leaves in place.
    int first_moved_bead(int k) const { return k / stride_ + 1; }
    int first_changed_phosphate(int k) const { return (k + stride_ - 1) / stride_; }
    int first_moved_nucleosome(int k) const;
    Split bead_split(int k) const;
    Split phosphate_split(int k) const;
    Split nucl_split(int k) const;

    std::array<PairClass*, 6> classes() {
        return {&bead_lj_, &nucl_bead_lj_, &nucl_lj_,
                &nucl_dh_, &phosphate_dh_, &nucl_phosphate_dh_};
    }
    std::array<const PairClass*, 6> classes() const {
        return {&bead_lj_, &nucl_bead_lj_, &nucl_lj_,
                &nucl_dh_, &phosphate_dh_, &nucl_phosphate_dh_};
    }

    FastEngineOptions options_;
    FastEngineStats stats_;
    const FibreModel* model_ = nullptr;
    std::vector<int> nucl_pos_;
    int len_all_ = -1;
    int stride_ = 1;  // base pairs per reduced bead
    std::vector<int> core_start_;

    BodySet beads_, phosphates_, nucleosomes_;
    fast::BodyTree bead_tree_, phosphate_tree_, nucleosome_tree_;
    // The trees of beads, phosphates and nucleosomes, and whether a class
    // culls by them (only those are kept up to date).
    struct TreeOf {
        fast::BodyTree* tree;
        bool used;
    };
    std::array<TreeOf, 3> trees_{{{&bead_tree_, false}, {&phosphate_tree_, false},
                                  {&nucleosome_tree_, false}}};
    PairClass bead_lj_, nucl_bead_lj_, nucl_lj_;            // overlap test and Lennard-Jones
    PairClass nucl_dh_, phosphate_dh_, nucl_phosphate_dh_;  // Debye-Hueckel

    bool valid_ = false;          // the caches hold the accepted conformation
    bool base_overlaps_ = false;  // ... and it overlaps (only after a rebuild)
    bool trial_full_ = false;
    int accepted_since_refresh_ = 0;
    std::int64_t refresh_every_ = 1;  // accepted moves between refreshes, for this fibre

    // First bodies that may differ from the working set (a discarded trial
    // left them), and what the current trial gathered.
    int beads_dirty_ = 0;
    int phosphates_dirty_ = 0;
    int trial_beads_ = kClean, trial_phosphates_ = kClean;
};

// The excluded columns of each of `rows` nucleosome lists as one range
// [first, last] (first > last for none), from the reference's window test.
// A core's window lies about its own steps: row i is searched in columns
// around(i) = [lo, hi) and, should the window touch a bound of that range
// inside the list, in all columns.
template <class Excluded, class Around>
std::vector<std::array<int, 2>> exclusion_windows(int rows, int count, Excluded excluded,
                                                  Around around) {
    std::vector<std::array<int, 2>> w(static_cast<std::size_t>(rows), {0, -1});
    for (int i = 0; i < rows; ++i) {
        const auto [near_lo, near_hi] = around(i);
        int lo = std::clamp(near_lo, 0, count);
        int hi = std::clamp(near_hi, lo, count);
        if ((lo > 0 && excluded(i, lo)) || (hi < count && hi > lo && excluded(i, hi - 1))) {
            lo = 0, hi = count;
        }
        int first = count;
        int last = -1;
        for (int j = lo; j < hi; ++j) {
            if (excluded(i, j)) first = std::min(first, j), last = j;
        }
        for (int j = first; j <= last; ++j) {
            if (!excluded(i, j)) throw Error("fast engine: a core's exclusion window has a gap");
        }
        w[i] = {first, last};
    }
    return w;
}

// The kernel build that `kernels` names.
fast::KernelBuild kernel_build(FastEngineOptions::Kernels kernels) {
    switch (kernels) {
        case FastEngineOptions::Kernels::baseline:
            return fast::KernelBuild::baseline;
        case FastEngineOptions::Kernels::avx2:
            return fast::KernelBuild::avx2;
        case FastEngineOptions::Kernels::avx512:
            return fast::KernelBuild::avx512;
        default:
            return fast::kernel_builds().back();
    }
}

}  // namespace

std::int64_t refresh_every(const FastEngineOptions& options, int fibre_steps) {
    const std::int64_t every = std::max(options.refresh_interval, 1);
    if (options.refresh_length <= 0 || fibre_steps <= options.refresh_length) return every;
    return every * fibre_steps / options.refresh_length;
}

namespace {

void FastEngine::set_up(const FibreModel& m) {
    // Once per model (a new one at the same address has other positions).
    const std::span<const int> positions = m.topology.positions();
    if (model_ == &m &&
        std::equal(nucl_pos_.begin(), nucl_pos_.end(), positions.begin(), positions.end()) &&
        len_all_ == m.topology.fibre_steps()) {
        return;
    }
    if (m.free_particles != 0) throw Error("fast engine: the fibre has free particles");
    model_ = &m;
    nucl_pos_.assign(positions.begin(), positions.end());
    len_all_ = m.topology.fibre_steps();
    stride_ = m.bead_stride;
    refresh_every_ = refresh_every(options_, len_all_);
    set_up_bodies(m);
    set_up_classes(m);
    valid_ = false;
    beads_dirty_ = phosphates_dirty_ = 0;
}

void FastEngine::set_up_bodies(const FibreModel& m) {
    const FibreSizes& s = m.topology.sizes();
    const int n = s.no_nucl;
    const int ph_beads = s.red_ph;

    // Charges of the phosphates, fixed by the core positions.
    const std::vector<double>& ph_charge = m.ph_charge;
    const int ph_stride = m.phosphate_stride();
    beads_.resize(s.red_bp_all, false);
    phosphates_.resize(ph_beads, true);
    nucleosomes_.resize(n, false);
    for (int k = 0; k < ph_beads; ++k) {
        phosphates_.q[k] = ph_charge[static_cast<std::size_t>(ph_stride * k)];
        phosphates_.q2[k] = ph_charge[static_cast<std::size_t>(ph_stride * k + 1)];
        // The kernels pick the nearer phosphate by squared distance, which
        // can tie where the distances do not; equal charges make that moot.
        if (phosphates_.q[k] != phosphates_.q2[k]) {
            throw Error("fast engine: the two phosphates of a step carry different charges");
        }
    }
    core_start_.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        nucleosomes_.q[i] = m.nucl_charge[static_cast<std::size_t>(i)];
        core_start_[i] = m.topology.core_start(i);
    }
    bead_tree_.build(beads_);
    phosphate_tree_.build(phosphates_);
    nucleosome_tree_.build(nucleosomes_);
}

void FastEngine::set_up_classes(const FibreModel& m) {
    // The six classes, with the constants of the reference sums.
    const fast::KernelBuild build = kernel_build(options_.kernels);
    // Runs of pairs of at least this many rows x column blocks are culled by
    // the trees (measured: below it testing every group is as fast).
    const bool forced = options_.culling == FastEngineOptions::Culling::trees;
    const bool never = options_.culling == FastEngineOptions::Culling::groups;
    const std::int64_t class_from = forced ? 0 : never ? INT64_MAX : kTreeClassFrom;
    const std::int64_t run_from = forced ? 0 : kTreeRunFrom;
    for (TreeOf& t : trees_) t.used = false;
    const auto tree_of = [this](const BodySet* set) -> TreeOf& {
        return set == &beads_ ? trees_[0] : set == &phosphates_ ? trees_[1] : trees_[2];
    };
    const auto spec_of = [&](PairKind kind, BodySet* rows, BodySet* cols, double lower,
                             double upper, double overlap) {
        PairSpec spec;
        spec.build = build;
        if (static_cast<std::int64_t>(rows->size()) * fast::blocks_per_row(cols->size()) >=
            class_from) {
            tree_of(rows).used = tree_of(cols).used = true;
            spec.row_tree = tree_of(rows).tree;
            spec.col_tree = tree_of(cols).tree;
            spec.tree_from_blocks = run_from;
        }
        spec.kind = kind;
        spec.symmetric = rows == cols;
        spec.rows = rows, spec.cols = cols;
        spec.lower = lower, spec.upper = upper, spec.overlap = overlap;
        return spec;
    };
    const OverlapThresholds limits = m.overlap;
    const BeadLjParams bead = m.bead_lj();
    const NuclLjParams nucl = m.nucl_lj();
    const DhParams ph = m.phosphate_dh();
    const DhParams nucl_dh = m.nucl_dh();
    const int n = m.topology.cores();
    const int stride = stride_;

    PairSpec spec =
        spec_of(PairKind::bead_lj, &beads_, &beads_, bead.lower, bead.upper, limits.bead);
    spec.neighbours_exempt = true;
    spec.sigma = bead.sigma_bead, spec.epsilon = bead.epsilon;
    bead_lj_.init(spec);

    spec = spec_of(PairKind::nucl_bead_lj, &nucleosomes_, &beads_, nucl.lower, nucl.upper,
                   limits.nucl_bead);
    spec.sigma = nucl.sigma_bead, spec.epsilon = nucl.epsilon_bead;
    // Bead and phosphate bead j stand at base pair bead_stride j; a core's
    // window spans its base pairs and margins of a few tens.
    const auto around_core = [&](int i) {
        const int span = (kCoreBasePairs + 64) / stride;
        const int centre = core_start_[i] / stride;
        return std::array<int, 2>{centre - span, centre + 2 * span};
    };
    spec.excluded = exclusion_windows(
        n, beads_.size(),
        [&](int i, int j) { return in_bead_window(stride * j, core_start_[i], m.bead_window); },
        around_core);
    nucl_bead_lj_.init(spec);

    spec = spec_of(PairKind::nucl_lj, &nucleosomes_, &nucleosomes_, nucl.lower, nucl.upper,
                   limits.nucl);
    spec.sigma = nucl.sigma_nucl, spec.epsilon = nucl.epsilon_nucl;
    nucl_lj_.init(spec);

    spec =
        spec_of(PairKind::nucl_dh, &nucleosomes_, &nucleosomes_, nucl_dh.lower, nucl_dh.upper, 0);
    spec.dh = nucl_dh;
    nucl_dh_.init(spec);

    spec = spec_of(PairKind::phosphate_dh, &phosphates_, &phosphates_, ph.lower, ph.upper, 0);
    spec.dh = ph;
    phosphate_dh_.init(spec);

    spec = spec_of(PairKind::nucl_phosphate_dh, &nucleosomes_, &phosphates_, nucl_dh.lower,
                   nucl_dh.upper, 0);
    spec.dh = nucl_dh;
    spec.excluded = exclusion_windows(
        n, phosphates_.size(),
        [&](int i, int j) {
            return !outside_phosphate_window(2 * stride * j, core_start_[i], m.phosphate_window);
        },
        around_core);
    nucl_phosphate_dh_.init(spec);
}

// Bodies begin .. count - 1 set by set_body(i) in runs of kGatherGroups
// groups, and the spheres of the groups from that of body `from` (<= begin)
// on, each run's as soon as it is set (while its bodies are in the cache).
constexpr int kGatherGroups = 16;
template <class SetBody>
void gather_fitted(BodySet& bodies, int from, int begin, SetBody set_body) {
    const int count = bodies.size();
    for (int g = BodySet::group_of(from); g < bodies.groups(); g += kGatherGroups) {
        const int end_group = std::min(g + kGatherGroups, bodies.groups());
        const int end = std::min(count, end_group * BodySet::kLanes);
        for (int i = std::max(begin, g * BodySet::kLanes); i < end; ++i) set_body(i);
        bodies.update_spheres(g, end_group);
    }
}

void FastEngine::gather_beads(const BodyRows& rows, int from) {
    // Bead b sits on base pair bead_stride b (the origin for bead 0).
    from = std::max(from, 0);
    if (from == 0 && beads_.size() > 0) beads_.set(0, rows.bead(0));
    gather_fitted(beads_, from, std::max(from, 1),
                  [&](int b) { beads_.set(b, rows.later_bead(b)); });
    refit(0, beads_, from);
}

void FastEngine::gather_nucleosomes(const BodyRows& rows) {
    for (int i = 0; i < nucleosomes_.size(); ++i) nucleosomes_.set(i, rows.centre(i));
    nucleosomes_.update_spheres(0);
    refit(2, nucleosomes_, 0);
}

void FastEngine::gather_phosphates(const BodyRows& rows, int from) {
    from = std::max(from, 0);
    gather_fitted(phosphates_, from, from, [&](int k) {
        const double* pair = rows.phosphates(k);
        phosphates_.set(k, pair);
        phosphates_.set_second(k, pair + 3);
    });
    refit(1, phosphates_, from);
}

int FastEngine::first_moved_nucleosome(int k) const {
    // Core i moves with the chain when its first base pair (row c_i) is rebuilt.
    const auto it = std::lower_bound(core_start_.begin(), core_start_.end(), k);
    return static_cast<int>(it - core_start_.begin());
}

Split FastEngine::bead_split(int k) const {
    const int first = first_moved_bead(k);
    return {first, -1, first, -1};
}

Split FastEngine::phosphate_split(int k) const {
    const int first = k / stride_ + 1;
    const int pivot = k % stride_ == 0 ? k / stride_ : -1;
    return {first, pivot, first, pivot};
}

Split FastEngine::nucl_split(int k) const {
    const int first = first_moved_nucleosome(k);
    return {first, -1, first, -1};
}

bool FastEngine::overlap(const FibreModel& m, const Conformation& c, const TrialMove& move) {
    set_up(m);
    ++stats_.evaluations;
    const int changed = move.fibre_step;

    // The nucleosome distances of the model draw one number per core.
    discard_draws(m.topology.cores());

    // The working set as the kernels read it: beads and centres.
    const BodyRows& rows = c.bodies();
    trial_full_ = move.full || !valid_ || base_overlaps_;
    if (trial_full_) ++stats_.full_evaluations;
    trial_beads_ = trial_full_ ? 0 : std::min(first_moved_bead(changed), beads_dirty_);
    gather_beads(rows, trial_beads_);
    beads_dirty_ = kClean;
    gather_nucleosomes(rows);
    trial_phosphates_ = kClean;

    // Nucleosome pairs, nucleosomes and beads, then bead pairs.
    if (trial_full_) {
        for (PairClass* p : {&nucl_lj_, &nucl_bead_lj_, &bead_lj_}) p->begin_full();
    } else {
        nucl_lj_.begin_incremental(nucl_split(changed));
        Split nb = bead_split(changed);
        nb.row_first_moved = first_moved_nucleosome(changed);
        nucl_bead_lj_.begin_incremental(nb);
        bead_lj_.begin_incremental(bead_split(changed));
    }
    for (PairClass* p : {&nucl_lj_, &nucl_bead_lj_, &bead_lj_}) {
        if (p->evaluate(true)) return true;
    }
    return false;
}

InteractionEnergies FastEngine::energies(const FibreModel& m, const Conformation& c,
                                         const TrialMove& move, bool full) {
    set_up(m);
    const int changed = move.fibre_step;
    // The phosphate distances of the model draw one number.
    draw_discard();

    // A recorded evaluation is formed from scratch.
    if (full && !trial_full_) {
        ++stats_.full_evaluations;
        for (PairClass* p : {&nucl_lj_, &nucl_bead_lj_, &bead_lj_}) {
            p->begin_full();
            if (p->evaluate(false)) throw Error("fast engine: a full evaluation found an overlap");
        }
    }
    const bool whole = full || trial_full_;
    trial_phosphates_ = whole ? 0 : std::min(first_changed_phosphate(changed), phosphates_dirty_);
    gather_phosphates(c.bodies(), trial_phosphates_);
    phosphates_dirty_ = kClean;

    if (whole) {
        for (PairClass* p : {&nucl_dh_, &phosphate_dh_, &nucl_phosphate_dh_}) p->begin_full();
    } else {
        nucl_dh_.begin_incremental(nucl_split(changed));
        phosphate_dh_.begin_incremental(phosphate_split(changed));
        Split np = phosphate_split(changed);
        np.row_first_moved = first_moved_nucleosome(changed);
        np.row_pivot = -1;
        nucl_phosphate_dh_.begin_incremental(np);
    }
    for (PairClass* p : {&nucl_dh_, &phosphate_dh_, &nucl_phosphate_dh_}) p->evaluate(false);

    InteractionEnergies e;
    e.bead_lj = bead_lj_.trial_energy();
    e.bead_dh = phosphate_dh_.trial_energy();
    e.nucl_lj = nucl_lj_.trial_energy() + nucl_bead_lj_.trial_energy();
    e.nucl_dh = nucl_dh_.trial_energy() + nucl_phosphate_dh_.trial_energy();
    return e;
}

void FastEngine::accepted(const FibreModel& /*m*/, const Conformation& c,
                          const TrialMove& /*move*/) {
    for (PairClass* p : classes()) {
        if (!p->has_trial()) throw Error("fast engine: a move was accepted without its evaluation");
        p->commit();
    }
    accept_trees();
    valid_ = true;
    base_overlaps_ = false;
    if (++accepted_since_refresh_ >= refresh_every_) evaluate_from_scratch(c);
}

void FastEngine::discarded(const TrialMove& /*move*/) {
    for (PairClass* p : classes()) p->drop();
    // The working set is restored; what the trial gathered is stale.
    beads_dirty_ = std::min(beads_dirty_, trial_beads_);
    phosphates_dirty_ = std::min(phosphates_dirty_, trial_phosphates_);
}

void FastEngine::rebuilt(const FibreModel& m, const Conformation& c) {
    set_up(m);
    evaluate_from_scratch(c);
}

bool FastEngine::evaluate_from_scratch(const Conformation& c) {
    // Every pair of the working set (which equals the store set), no draws.
    ++stats_.full_evaluations;
    const BodyRows& rows = c.bodies();
    gather_beads(rows, 0);
    gather_nucleosomes(rows);
    gather_phosphates(rows, 0);
    beads_dirty_ = phosphates_dirty_ = kClean;
    bool overlaps = false;
    for (PairClass* p : classes()) {
        p->begin_full();
        overlaps = p->evaluate(false) || overlaps;
        p->commit();
    }
    accept_trees();
    valid_ = true;
    base_overlaps_ = overlaps;
    accepted_since_refresh_ = 0;
    return overlaps;
}

}  // namespace

std::unique_ptr<FibreEngine> make_fast_engine(const FastEngineOptions& options) {
    return std::make_unique<FastEngine>(options);
}

FastEngineStats fast_engine_stats(const FibreEngine& engine) {
    const auto* fast = dynamic_cast<const FastEngine*>(&engine);
    return fast != nullptr ? fast->stats() : FastEngineStats{};
}

}  // namespace mc
