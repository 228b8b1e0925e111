#include "mc/engine/fibre_engine.hpp"

#include <cstdlib>
#include <vector>

#include "mc/fibre/bodies.hpp"
#include "mc/fibre/distances.hpp"
#include "mc/base/errors.hpp"
#include "mc/engine/fast_engine.hpp"
#include "mc/fibre/interactions.hpp"

namespace mc {

namespace {

class ReferenceEngine final : public FibreEngine {
public:
    bool overlap(FibreSystem& s, int /*changed*/, bool /*full*/) override {
        s.allocate_pair_tables();
        const FibreModel& m = s.model;
        const int n_bp = s.sizes.len_all + 1;
        nucl_dist(n_bp, s.sizes.no_nucl, m.free_particles, m.bead_stride, s.bp_pos0, m.bead_window,
                  s.nucl_centre, s.nucl_pos, s.bp_pos, s.d_nucl, s.d_nucl_bead, s.d_nucl_fl,
                  s.fl_pos);
        return check_olap(n_bp, m.free_particles, m.bead_stride, s.bp_pos0, s.bp_pos, m.overlap,
                          s.d_bead, s.d_bp_fl, s.fl_pos, s.sizes.no_nucl, s.d_nucl, s.d_nucl_bead,
                          s.d_nucl_fl, s.sizes.red_bp_all);
    }

    InteractionEnergies energies(FibreSystem& s, int /*changed*/, bool /*full*/) override {
        s.allocate_pair_tables();
        const FibreModel& m = s.model;
        const int n_bp = s.sizes.len_all + 1;
        const int fl = m.free_particles;
        // Core and linker lists.
        sep_nucl_dna(s.linker_pos, s.linker_orient, s.core_pos, s.core_orient, s.bp_orient,
                     s.bp_pos, s.nucl_pos, s.sizes.len_all);

        // Phosphate distances, then the four sums.
        dist_ph_MIN(n_bp, fl, m.phosphate_stride(), s.ph_xyz, s.d_ph, m.phosphate_window,
                    s.d_ph_fl, s.fl_pos, s.sizes.no_nucl, s.nucl_pos, s.d_nucl_ph, s.nucl_centre,
                    s.ph_partner, s.nucl_ph_partner, s.sizes.red_ph);

        const std::vector<double> fl_charge(static_cast<std::size_t>(fl), m.free_particle_charge);
        InteractionEnergies e;
        NuclPairCounts nucl_counts;
        e.nucl_lj = calc_lj_nucl(s.sizes.red_bp_all, s.sizes.no_nucl, s.d_nucl, s.d_nucl_bead,
                                 s.d_nucl_fl, fl, s.e_nucl_lj, s.e_nucl_bead_lj, s.e_nucl_fl_lj,
                                 m.nucl_lj(), nucl_counts);
        e.nucl_dh = calc_dh_nucl_MIN(s.sizes.no_nucl, s.d_nucl, s.d_nucl_ph, s.nucl_ph_partner,
                                     s.sizes.red_ph, s.d_nucl_fl, fl, m.nucl_charge, m.ph_charge,
                                     fl_charge, s.e_nucl_dh, s.e_nucl_ph_dh, s.e_nucl_fl_dh,
                                     m.nucl_dh(), nucl_counts);
        PairCounts counts;
        e.bead_lj = calc_lj(s.d_bead, s.e_bead, s.sizes.red_bp_all, s.d_bp_fl, s.e_bp_fl, fl,
                            m.bead_stride, m.bead_lj(), counts);
        e.bead_dh = calc_dh_MIN(s.d_ph, s.ph_partner, s.sizes.red_ph, m.phosphate_stride(),
                                m.ph_charge, s.d_ph_fl, fl, fl_charge, s.e_ph, s.e_ph_fl,
                                m.phosphate_dh(), counts);
        return e;
    }

    std::string name() const override { return "reference"; }
};

}  // namespace

std::unique_ptr<FibreEngine> make_reference_engine() { return std::make_unique<ReferenceEngine>(); }

std::unique_ptr<FibreEngine> make_engine_from_environment() {
    const char* value = std::getenv("FIBRESIM_ENGINE");
    const std::string name = value == nullptr ? "" : value;
    if (name.empty() || name == "fast") return make_fast_engine();
    if (name == "reference") return make_reference_engine();
    throw Error("FIBRESIM_ENGINE: expected \"fast\" or \"reference\" but found \"" + name + "\"");
}

}  // namespace mc
