// The conformation of a fibre run: the flexible-step parameters and their
// elastic energies, the fibre assembled from them, and the chain built from
// the fibre in two sets of tables, the working set (where a trial is built)
// and the store set (which keeps the accepted conformation), with the
// nucleosome centres, the phosphates and the free particles.
//
// A trial goes begin_trial(move) (the move's step assembled and the chain
// rebuilt from it, in full for a pre-start move), then maybe
// place_phosphates(), then accept() or reject(). Between trials either set
// may lag behind the accepted state from some row on, to save copying rows
// that the next trial rebuilds anyway: after an accepted trial the store
// set, after a discarded one the working set. Under RowUpkeep::body_rows
// the rebuilds write after the moved step only the base pairs that the
// bodies stand on (and that the next rebuild and the centres read), and
// the phosphates of the reduced phosphate beads alone; the other rows lack
// in both sets until settle() completes them. What a reader may see is the
// type it is given:
// - bodies(): the beads, centres and reduced phosphates of the working set,
//   during a trial and after accept() or a full build;
// - every_row(): every base pair, frame and phosphate of the working set
//   at the same times, under RowUpkeep::every_row only;
// - settle(): the accepted conformation whole, both sets equal.
// - chain_end(): the last base pair's origin of the working set, at the
//   same times, under either upkeep.
// A later issue may keep the moved part of the chain as a rigid transform
// applied when read; the readers above are where it would be applied.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "mc/base/tables.hpp"
#include "mc/chain/rebuild.hpp"
#include "mc/fibre/fibre_model.hpp"
#include "mc/model/movers.hpp"

namespace mc {

/// Which rows of the conformation an evaluation reads, and so which rows
/// the conformation keeps up to date between full builds.
enum class RowUpkeep {
    every_row,  ///< every base pair, frame and phosphate (the reference engine)
    body_rows,  ///< the rows the coarse-grained bodies stand on (the fast engine)
};

/// A trial move of one flexible step, which is fibre step `fibre_step`.
struct TrialMove {
    int flexible_step = 0;
    int fibre_step = 0;
    /// A pre-start move: the whole fibre is assembled and built in full.
    bool full = false;
};

/// The coarse-grained bodies of the working set: the origins of the base
/// pairs of the reduced beads, the nucleosome centres and the two
/// phosphates of each reduced phosphate bead (angstrom).
class BodyRows {
  public:
    /// Base pair 0, at the origin.
    static constexpr std::array<double, 3> kOrigin{0.0, 0.0, 0.0};

    /// Origin of the base pair of reduced bead m (base pair stride m; the
    /// origin itself for m = 0).
    const double* bead(int m) const { return m == 0 ? kOrigin.data() : later_bead(m); }
    /// bead(m) for m >= 1, without the test for bead 0 (for loops over beads).
    const double* later_bead(int m) const { return pos_ + (bead_step_ * m - pos_cols_); }
    /// Centre of nucleosome i.
    const double* centre(int i) const {
        return centres_ + centre_cols_ * static_cast<std::ptrdiff_t>(i);
    }
    /// The two phosphates of reduced phosphate bead m (those of step stride
    /// m, its reference phosphate first): six coordinates in a row.
    const double* phosphates(int m) const {
        return ph_ + 3 * static_cast<std::ptrdiff_t>(2 * stride_) * m;
    }

  private:
    friend class Conformation;
    const double* pos_ = nullptr;    // row 0 (base pair 1)
    std::ptrdiff_t pos_cols_ = 3;    // one row
    std::ptrdiff_t bead_step_ = 21;  // from one bead to the next
    const double* centres_ = nullptr;
    std::ptrdiff_t centre_cols_ = 3;
    const double* ph_ = nullptr;
    int stride_ = 1;
};

/// Every row of the working set, for an evaluation that reads the whole
/// chain (under RowUpkeep::every_row).
struct ChainRows {
    const DoubleTable& bp_pos;       ///< base pairs 1 .. L (len_all x 3)
    const DoubleTable3& bp_orient;   ///< their frames
    const DoubleTable& ph_xyz;       ///< the 2 L phosphates
    const DoubleTable& nucl_centre;  ///< no_nucl x 3
    const DoubleTable& fl_pos;       ///< the free particles
};

/// One set of chain tables: base pairs 1 .. L (row k is base pair k + 1),
/// their frames and the rotation caches of the incremental rebuild, and the
/// phosphates.
struct ChainSet {
    DoubleTable bp_pos;
    DoubleTable3 bp_orient;
    DoubleTable3 rot_mid, rot_step;
    DoubleTable ph_xyz;
};

class Conformation;

/// The accepted conformation, whole: both sets hold it, every base pair and
/// frame written, every centre placed (what Conformation::settle returns).
class AcceptedConformation {
  public:
    const FibreModel& model() const;
    /// The flexible-step parameters (6 x itot_mc) and their energies (kcal/mol).
    const DoubleTable& parameters() const;
    std::span<const double> step_energy() const;
    /// Base pairs 1 .. L and their frames; base pair 0 at the origin.
    const DoubleTable& bp_pos() const;
    const DoubleTable3& bp_orient() const;
    /// Origin of base pair b, 0 .. L.
    const double* origin(int b) const;
    const DoubleTable& centres() const;
    /// The two sets themselves (both hold the accepted chain; the
    /// phosphates those of the rows the upkeep keeps).
    const ChainSet& working() const;
    const ChainSet& store() const;

  private:
    friend class Conformation;
    explicit AcceptedConformation(const Conformation& c) : c_(c) {}
    const Conformation& c_;
};

class Conformation {
  public:
    /// The conformation of a run of `model` (which must outlive it) from
    /// `start`, built in full (build_all), with the free particles placed
    /// (drawn).
    Conformation(const FibreModel& model, RowUpkeep upkeep, const StartingParameters& start);
    Conformation(const Conformation&) = delete;
    Conformation& operator=(const Conformation&) = delete;

    const FibreModel& model() const { return model_; }
    RowUpkeep upkeep() const { return upkeep_; }

    // Parameters and elastic energies.
    const DoubleTable& parameters() const { return helpars_mc_; }
    std::span<const double> step_energy() const { return step_energy_; }
    /// Sum of the per-step energies in step order (kcal/mol).
    double elastic_energy() const;
    /// The per-step energies formed anew from the parameters.
    void refresh_step_energies();
    /// The tables the elastic movers change: the parameters and their
    /// per-step energies, with `scratch` for the proposal.
    MoverTables mover_tables(DoubleTable& trial, std::span<double, 6> step_size,
                             std::span<double, 6> deviation);
    /// Replaces the parameters and their energies (a continued run, a fresh
    /// start) and builds the conformation of them (build_all). Throws
    /// mc::Error for tables of another size.
    void set_parameters(const DoubleTable& parameters, std::span<const double> step_energy);

    /// The whole conformation built from the parameters into both sets,
    /// with its centres and phosphates: the state every later incremental
    /// rebuild starts from.
    void build_all();

    /// Starts a trial of `move` (whose step the mover has just changed):
    /// assembles the changed step (the whole fibre for a full move),
    /// rebuilds the chain from it in the working set and places the
    /// centres, and under RowUpkeep::body_rows the reduced phosphates.
    void begin_trial(const TrialMove& move);
    /// The trial's phosphates, once it passed the overlap test: all of them
    /// for a full move (into both sets), from the moved step on under
    /// RowUpkeep::every_row; nothing more under body_rows.
    void place_phosphates();
    /// The trial becomes the accepted state.
    void accept();
    /// The trial is undone: the moved step's parameters and energy come
    /// back, and the working set lags behind the store set until the next
    /// trial or settle() brings it back; a full move rebuilds the whole
    /// conformation (build_all).
    void reject();
    /// Both sets made whole and equal to the accepted conformation.
    const AcceptedConformation& settle();

    /// The bodies of the working set (see above). mc::Error after reject()
    /// until the next trial or settle().
    const BodyRows& bodies() const;
    /// Every row of the working set; mc::Error unless upkeep() is every_row,
    /// and as bodies().
    ChainRows every_row() const;

    /// The origin of the last base pair of the working set (angstrom), the
    /// end a stretching force pulls: during a trial the trial's, under
    /// either upkeep (every rebuild writes the last row). mc::Error as
    /// bodies().
    std::array<double, 3> chain_end() const;

  private:
    friend class AcceptedConformation;
    // Rows of either set from which they lag behind the accepted state.
    struct Lag {
        int store = -1;     // first row of the store set behind the working set
        int work = -1;      // first row of the working set behind the store set
        int sparse = -1;    // first row from which base pairs may lack in both sets
        int ph_store = -1;  // the same for the phosphates (the fibre step from which)
        int ph_work = -1;
        int centres = -1;  // first centre a discarded trial left behind
    };
    struct ReducedPlacement;

    bool reduced() const { return upkeep_ == RowUpkeep::body_rows; }
    int frame_stride() const { return reduced() ? model_.bead_stride : 0; }
    int first_changed_bead(int k) const;
    void full_build();
    void assemble_step(int flexible, int k);
    void restore_parameters();
    void rows_for_trial(int k);
    void phosphates_for_trial(int k);
    void rebuild_from(int k);
    void place_centres(int k);
    void place_phosphates_from(int k);
    void place_all_phosphates();
    void copy_phosphates(DoubleTable& to, const DoubleTable& from, int first, int end) const;
    void settle_lag();
    void point_bodies();

    const FibreModel& model_;
    RowUpkeep upkeep_;
    // Flexible steps.
    DoubleTable helpars_mc_, helpars_mc_saved_;
    std::vector<double> step_energy_;
    DoubleTable energy_work_;
    std::array<double, 6> deviation_{};
    // The fibre assembled, the two sets and the tables beside them.
    DoubleTable helpars_all_;
    CharTable names_all_;
    ChainSet work_, store_;
    std::vector<RepeatedSteps> repeated_core_steps_;
    DoubleTable bp_pos0_, ph_mid_;
    DoubleTable nucl_centre_;
    DoubleTable fl_pos_;
    Lag lag_;
    // The open trial, if any.
    TrialMove trial_;
    bool in_trial_ = false;
    bool trial_phosphates_ = false;  // the trial placed phosphates in the working set
    bool working_behind_ = false;    // a discarded trial left the working set behind
    BodyRows bodies_;
    AcceptedConformation accepted_{*this};
};

}  // namespace mc
