/*
 * Evaluates a fibre conformation in full at each call, giving the trial move no part in the work.
 * overlap() fills the distance tables of nucleosomes, beads and free particles and returns the
 * overlap verdict; energies() adds the phosphate distances and forms four energy sums from both
 * sets. The tables live in the engine between the two calls, so overlap() has to run first, for
 * the same model and conformation. They are sized from the model on first use and made anew when
 * another model object is passed.
 */
#include "mc/engine/reference_engine.hpp"

#include <vector>

#include "mc/fibre/bodies.hpp"
#include "mc/fibre/distances.hpp"
#include "mc/fibre/interactions.hpp"

namespace mc {

namespace {

// The distance tables and the pair-energy tables that mirror them, for one
// fibre. Tables of free-particle pairs have one column per particle.
struct DenseTables {
    explicit DenseTables(const FibreModel& m) {
        const FibreSizes& s = m.topology.sizes();
        const int l = s.len_all;
        const int nn = s.no_nucl;
        const int beads = s.red_bp_all;
        const int ph_beads = s.red_ph;
        const int fl = m.free_particles;
        origins = dbl_aloc2d(l + 1, 3);
        linker_pos = dbl_aloc2d(l, 3);
        core_pos = dbl_aloc2d(l, 3);
        linker_orient = dbl_aloc3d(l, 3, 3);
        core_orient = dbl_aloc3d(l, 3, 3);
        d_nucl = dbl_aloc2d(nn, nn);
        e_nucl_lj = dbl_aloc2d(nn, nn);
        e_nucl_dh = dbl_aloc2d(nn, nn);
        // Pair tables are full squares, so storage grows with the square of the bead count: 1000
        // beads take 1,000,000 entries in each of these two.
        d_bead = dbl_aloc2d(beads, beads);
        e_bead = dbl_aloc2d(beads, beads);
        // One row per base pair 0 .. L, hence l + 1: a len_all of 100 gives 101 rows, the same
        // count as n_bp in the methods below.
        d_bp_fl = dbl_aloc2d(l + 1, fl);
        e_bp_fl = dbl_aloc2d(l + 1, fl);
        d_nucl_bead = dbl_aloc2d(nn, beads);
        d_nucl_fl = dbl_aloc2d(nn, fl);
        // Two columns per phosphate bead, where the phosphate-phosphate tables have one: with
        // red_ph = 50 this is nn x 100 and d_ph is 50 x 50. The matching energy and partner tables
        // must keep the same width.
        d_nucl_ph = dbl_aloc2d(nn, 2 * ph_beads);
        e_nucl_bead_lj = dbl_aloc2d(nn, beads);
        e_nucl_fl_lj = dbl_aloc2d(nn, fl);
        e_nucl_ph_dh = dbl_aloc2d(nn, 2 * ph_beads);
        e_nucl_fl_dh = dbl_aloc2d(nn, fl);
        d_ph = dbl_aloc2d(ph_beads, ph_beads);
        d_ph_fl = dbl_aloc2d(ph_beads, fl);
        e_ph = dbl_aloc2d(ph_beads, ph_beads);
        e_ph_fl = dbl_aloc2d(ph_beads, fl);
        ph_partner = int_aloc2d(ph_beads, ph_beads);
        nucl_ph_partner = int_aloc2d(nn, 2 * ph_beads);
        // The charge is copied here once, while the nucleosome and phosphate charges are taken
        // from the model at each energies() call.
        fl_charge.assign(static_cast<std::size_t>(fl), m.free_particle_charge);
    }

    DoubleTable origins;  // base pairs 0 .. L, refreshed from the chain
    DoubleTable linker_pos, core_pos;
    DoubleTable3 linker_orient, core_orient;
    DoubleTable d_nucl, e_nucl_lj, e_nucl_dh;
    DoubleTable d_bead, e_bead;
    DoubleTable d_bp_fl, e_bp_fl;
    DoubleTable d_nucl_bead, d_nucl_fl, d_nucl_ph;
    DoubleTable e_nucl_bead_lj, e_nucl_fl_lj;
    DoubleTable e_nucl_ph_dh, e_nucl_fl_dh;
    DoubleTable d_ph, d_ph_fl, e_ph, e_ph_fl;
    // Carried from dist_ph_MIN to the two Debye-Hueckel sums, which take them beside the
    // distances.
    IntTable ph_partner, nucl_ph_partner;
    std::vector<double> fl_charge;
};

class ReferenceEngine final : public FibreEngine {
  public:
    bool overlap(const FibreModel& m, const Conformation& c, const TrialMove& /*move*/) override {
        DenseTables& t = tables(m);
        const ChainRows rows = c.every_row();
        const FibreSizes& s = m.topology.sizes();
        const int n_bp = s.len_all + 1;
        // Has to come before check_olap, which gets the nucleosome distances as tables and is not
        // given the nucleosome centres.
        nucl_dist(n_bp, s.no_nucl, m.free_particles, m.bead_stride, t.origins, m.bead_window,
                  rows.nucl_centre, m.topology.positions(), rows.bp_pos, t.d_nucl, t.d_nucl_bead,
                  t.d_nucl_fl, rows.fl_pos);
        return check_olap(n_bp, m.free_particles, m.bead_stride, t.origins, rows.bp_pos, m.overlap,
                          t.d_bead, t.d_bp_fl, rows.fl_pos, s.no_nucl, t.d_nucl, t.d_nucl_bead,
                          t.d_nucl_fl, s.red_bp_all);
    }

    // The sums over d_nucl, d_nucl_bead, d_nucl_fl, d_bead and d_bp_fl use what overlap() left
    // there; nothing here recomputes them, so after a change of conformation without a new
    // overlap() call they would describe the old one.
    InteractionEnergies energies(const FibreModel& m, const Conformation& c,
                                 const TrialMove& /*move*/, bool /*full*/) override {
        DenseTables& t = tables(m);
        const ChainRows rows = c.every_row();
        const FibreSizes& s = m.topology.sizes();
        const int n_bp = s.len_all + 1;
        const int fl = m.free_particles;
        // Core and linker lists.
        sep_nucl_dna(t.linker_pos, t.linker_orient, t.core_pos, t.core_orient, rows.bp_orient,
                     rows.bp_pos, m.topology.positions(), s.len_all);

        // Phosphate distances, then the four sums.
        dist_ph_MIN(n_bp, fl, m.phosphate_stride(), rows.ph_xyz, t.d_ph, m.phosphate_window,
                    t.d_ph_fl, rows.fl_pos, s.no_nucl, m.topology.positions(), t.d_nucl_ph,
                    rows.nucl_centre, t.ph_partner, t.nucl_ph_partner, s.red_ph);

        InteractionEnergies e;
        NuclPairCounts nucl_counts;
        e.nucl_lj =
            calc_lj_nucl(s.red_bp_all, s.no_nucl, t.d_nucl, t.d_nucl_bead, t.d_nucl_fl, fl,
                         t.e_nucl_lj, t.e_nucl_bead_lj, t.e_nucl_fl_lj, m.nucl_lj(), nucl_counts);
        e.nucl_dh =
            calc_dh_nucl_MIN(s.no_nucl, t.d_nucl, t.d_nucl_ph, t.nucl_ph_partner, s.red_ph,
                             t.d_nucl_fl, fl, m.nucl_charge, m.ph_charge, t.fl_charge, t.e_nucl_dh,
                             t.e_nucl_ph_dh, t.e_nucl_fl_dh, m.nucl_dh(), nucl_counts);
        // Both counters are local and dropped on return; only the energies reach the caller.
        PairCounts counts;
        e.bead_lj = calc_lj(t.d_bead, t.e_bead, s.red_bp_all, t.d_bp_fl, t.e_bp_fl, fl,
                            m.bead_stride, m.bead_lj(), counts);
        e.bead_dh =
            calc_dh_MIN(t.d_ph, t.ph_partner, s.red_ph, m.phosphate_stride(), m.ph_charge,
                        t.d_ph_fl, fl, t.fl_charge, t.e_ph, t.e_ph_fl, m.phosphate_dh(), counts);
        return e;
    }

    std::string name() const override { return "reference"; }

  private:
    // The tables of the model's fibre, made at the first evaluation.
    DenseTables& tables(const FibreModel& m) {
        // The model is recognised by its address alone, so its sizes must not change while the
        // engine uses it.
        if (tables_ == nullptr || model_ != &m) {
            tables_ = std::make_unique<DenseTables>(m);
            // Set after the tables exist: if their allocation throws, the old tables and the old
            // pointer still belong together.
            model_ = &m;
        }
        return *tables_;
    }

    std::unique_ptr<DenseTables> tables_;
    // Not owned, and only compared, never dereferenced.
    const FibreModel* model_ = nullptr;
};

}  // namespace

std::unique_ptr<FibreEngine> make_reference_engine() {
    // Each engine holds its own tables, and none are allocated until its first evaluation.
    return std::make_unique<ReferenceEngine>();
}

}  // namespace mc
