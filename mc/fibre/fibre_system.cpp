/*
 * Allocates the mutable tables of a run and moves them between states. set_up_start copies in the
 * starting parameters, clears the conformation through reset_conformation and places the free
 * particles. build_working_set later derives the full fibre from helpars_mc and the model. The
 * dense pair tables are left out of the constructor and come only with allocate_pair_tables.
 */
#include "mc/fibre/fibre_system.hpp"


#include "mc/chain/chain.hpp"
#include "mc/fibre/bodies.hpp"
#include "mc/fibre/distances.hpp"
#include "mc/model/energy.hpp"
#include "mc/base/errors.hpp"
#include "mc/fibre/fibre.hpp"

namespace mc {

// model and sizes are references and nucl_pos is a view into the model's topology, so none of them
// owns its data. The member order in the struct matters, as the last two are initialised through
// model.
FibreSystem::FibreSystem(const FibreModel& of)
    : model(of), sizes(model.topology.sizes()), nucl_pos(model.topology.positions()) {
    const int n = sizes.itot_mc;
    const int l = sizes.len_all;
    const int nn = sizes.no_nucl;
    const int fl = model.free_particles;

    helpars_mc = dbl_aloc2d(kStepParams, n);
    helpars_mc_saved = dbl_aloc2d(kStepParams, n);
    step_energy.assign(static_cast<std::size_t>(n), 0.0);
    energy_work = dbl_aloc2d(kStepParams, n);
    mover_work = dbl_aloc2d(kStepParams, n);

    helpars_all = dbl_aloc2d(kStepParams, l);
    names_all = char_aloc2d(l, kNameSlot);
    bp_pos = dbl_aloc2d(l, 3);
    bp_pos_store = dbl_aloc2d(l, 3);
    bp_orient = dbl_aloc3d(l, 3, 3);
    rot_mid = dbl_aloc3d(l, 3, 3);
    rot_step = dbl_aloc3d(l, 3, 3);
    bp_orient_store = dbl_aloc3d(l, 3, 3);
    rot_mid_store = dbl_aloc3d(l, 3, 3);
    rot_step_store = dbl_aloc3d(l, 3, 3);
    repeated_core_steps.reserve(static_cast<std::size_t>(nn));
    linker_pos = dbl_aloc2d(l, 3);
    core_pos = dbl_aloc2d(l, 3);
    linker_orient = dbl_aloc3d(l, 3, 3);
    core_orient = dbl_aloc3d(l, 3, 3);

    nucl_centre = dbl_aloc2d(nn, 3);

    // A chain of l steps joins l + 1 base pairs, so tables that include base pair 0 need one more
    // row than bp_pos. With two phosphates per base pair that gives 2 l + 2 rows.
    bp_pos0 = dbl_aloc2d(l + 1, 3);
    ph_mid = dbl_aloc2d(l + 1, 3);
    ph_xyz = dbl_aloc2d(2 * l + 2, 3);
    ph_xyz_store = dbl_aloc2d(2 * l + 2, 3);
    fl_pos = dbl_aloc2d(fl, 3);

    d_nucl = dbl_aloc2d(nn, nn);
    e_nucl_lj = dbl_aloc2d(nn, nn);
    e_nucl_dh = dbl_aloc2d(nn, nn);
}

void FibreSystem::allocate_pair_tables() {
    // A repeated call returns here and keeps the tables' contents. The flag is set only after the
    // last allocation, so a call cut short by an exception is not taken for a finished one.
    if (pair_tables_allocated_) return;
    const int l = sizes.len_all;
    const int nn = sizes.no_nucl;
    const int beads = sizes.red_bp_all;
    const int ph_beads = sizes.red_ph;
    const int fl = model.free_particles;
    d_bead = dbl_aloc2d(beads, beads);
    e_bead = dbl_aloc2d(beads, beads);
    // One row per base pair and not per bead, because calc_lj looks up bead i at row stride * i.
    // With 394 steps and a stride of 7, bead 55 uses row 385 of 395.
    d_bp_fl = dbl_aloc2d(l + 1, fl);
    e_bp_fl = dbl_aloc2d(l + 1, fl);
    d_nucl_bead = dbl_aloc2d(nn, beads);
    d_nucl_fl = dbl_aloc2d(nn, fl);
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
    pair_tables_allocated_ = true;
}

// The calls form a chain and cannot be reordered: the assembled helpars_all feeds the rebuild,
// whose positions and orientations place the nucleosome centres and fill bp_pos0.
void build_working_set(FibreSystem& s) {
    const int l = s.sizes.len_all;
    cmb_link_nucl(s.helpars_mc, s.model.helpars_nucl, s.helpars_all, s.model.names_mc,
                  s.model.names_nucl, s.names_all, s.nucl_pos, l, 0);
    cart_rec_old(l, kChainOrder, s.helpars_all, s.bp_pos, s.bp_orient, s.rot_mid, s.rot_step);
    nucl_positions(s.nucl_centre, s.bp_orient, s.bp_pos, s.model.nucl_offset, s.nucl_pos);
    refresh_bp_pos0(l + 1, s.bp_pos0, s.bp_pos);
}

double elastic_total(const FibreSystem& s) {
    double total = 0.0;
    for (double e : s.step_energy) total += e;
    return total;
}

double reset_conformation(FibreSystem& s) {
    // helpars_mc is left alone because the energy below is computed from it. The store set, the
    // phosphate positions and the pair-energy tables are not cleared either.
    for (DoubleTable* t : {&s.helpars_all, &s.bp_pos, &s.nucl_centre, &s.bp_pos0, &s.d_bead,
                           &s.d_bp_fl, &s.d_nucl, &s.d_nucl_bead, &s.d_nucl_fl, &s.d_nucl_ph,
                           &s.d_ph, &s.d_ph_fl}) {
        t->fill_zero();
    }
    for (DoubleTable3* t : {&s.bp_orient, &s.rot_mid, &s.rot_step}) t->fill_zero();
    s.ph_partner.fill_zero();
    s.nucl_ph_partner.fill_zero();
    energy(s.sizes.itot_mc, s.helpars_mc, s.model.eq_mc, s.energy_work, s.model.stif_mc,
           s.step_energy);
    return elastic_total(s);
}

// The parameters must be copied first, since reset_conformation evaluates the energies from
// helpars_mc and passes s.step_energy to be filled again. initial_elastic_energy is therefore the
// sum of that evaluation and not start.elastic_energy.
void set_up_start(FibreSystem& s, const StartingParameters& start) {
    s.helpars_mc = start.parameters;
    s.step_energy = start.step_energy;
    s.initial_elastic_energy = reset_conformation(s);
    const std::array<double, 3> origin{0.0, 0.0, 0.0};
    initial_fl_pos(s.model.free_particles, origin, s.fl_pos, s.model.free_particle_cube);
}

}  // namespace mc
