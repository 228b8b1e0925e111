/*
 * Owns the tables of a fibre run and takes them from input files to a starting conformation.
 * read_positions and measure_fibre run first, because the FibreSystem constructor sizes its tables
 * from their results. set_up_model then loads the model data, reads the initial flexible
 * parameters and leaves the conformation zeroed. build_working_set turns the flexible parameters
 * in helpars_mc into fibre coordinates. Elastic energy passes through step_energy, which energy()
 * fills and elastic_total sums.
 */
#include "mc/fibre/fibre_system.hpp"

#include <cstdio>
#include <utility>

#include "mc/chain/chain.hpp"
#include "mc/fibre/bodies.hpp"
#include "mc/fibre/distances.hpp"
#include "mc/model/energy.hpp"
#include "mc/base/errors.hpp"
#include "mc/fibre/fibre.hpp"

namespace mc {

// The count from the first pass over the file decides how many numbers the second pass reads. With
// verbose, the echoed positions therefore come before the no_nucl line.
std::vector<int> read_positions(const FibreInputs& inputs) {
    const int count = get_num_nucl(inputs.positions_path);
    std::vector<int> positions = get_nucl_pos(count, inputs.positions_path, inputs.verbose);
    if (inputs.verbose) std::printf("no_nucl %d\n", count);
    return positions;
}

// The positions are checked before the sizes are derived, so sizes returned from here belong to
// positions that fit the linker.
FibreSizes measure_fibre(const FibreInputs& inputs, const std::vector<int>& nucl_pos) {
    const SequenceSize sequence = get_seq_len(inputs.sequence_path);
    check_nucl_pos(nucl_pos, sequence.steps, inputs.positions_path);
    const FibreSizes s = fibre_sizes(static_cast<int>(nucl_pos.size()), sequence);
    if (inputs.verbose) {
        std::printf("len_seq %d \n", s.len_seq);
        std::printf("no_nucl %d\n", s.no_nucl);
        std::printf("itot_mc %d\n", s.itot_mc);
        std::printf("len_all %d\n", s.len_all);
        std::printf("red_bp_all %d\n", s.red_bp_all);
        std::printf("red_ph %d\n", s.red_ph);
    }
    return s;
}

// The table dimensions come from sizes, so it must not change afterwards. The nucleosome pair
// tables are small and allocated here; the dense bead and phosphate tables wait for
// allocate_pair_tables.
FibreSystem::FibreSystem(const FibreSizes& fibre_sizes, std::vector<int> positions)
    : sizes(fibre_sizes), nucl_pos(std::move(positions)) {
    const int n = sizes.itot_mc;
    const int l = sizes.len_all;
    const int nn = sizes.no_nucl;
    const int fl = kFreeParticles;

    names_link = char_aloc2d(sizes.len_seq, kNameSlot);
    stif_link = dbl_aloc3d(sizes.len_seq, kStepParams, kStepParams);
    eq_link = dbl_aloc2d(kStepParams, sizes.len_seq);

    helpars_nucl = dbl_aloc2d(kStepParams, kCoreSteps);
    // One slot more than the 146 core steps, as read_nucl requires 147 name slots.
    names_nucl = char_aloc2d(kCoreBasePairs, kNameSlot);

    helpars_mc = dbl_aloc2d(kStepParams, n);
    helpars_mc_saved = dbl_aloc2d(kStepParams, n);
    eq_mc = dbl_aloc2d(kStepParams, n);
    stif_mc = dbl_aloc3d(n, kStepParams, kStepParams);
    names_mc = char_aloc2d(n, kNameSlot);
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
    // Room for one run per core, so that repeated_cores can refill the vector later without
    // allocating.
    repeated_core_steps.reserve(static_cast<std::size_t>(nn));
    linker_pos = dbl_aloc2d(l, 3);
    core_pos = dbl_aloc2d(l, 3);
    linker_orient = dbl_aloc3d(l, 3, 3);
    core_orient = dbl_aloc3d(l, 3, 3);

    nucl_centre = dbl_aloc2d(nn, 3);
    nucl_bound.assign(static_cast<std::size_t>(2 * nn + 2), 0);
    ph_bound.assign(static_cast<std::size_t>(2 * nn + 2), 0);
    nucl_charge.assign(static_cast<std::size_t>(nn), kNuclCharge);
    nucl_offset = kNuclOffset;

    // A chain of l steps has l + 1 base pairs, hence the extra row here and in ph_mid. The
    // phosphate coordinates take two rows per base pair, 2 l + 2 in total.
    bp_pos0 = dbl_aloc2d(l + 1, 3);
    ph_mid = dbl_aloc2d(l + 1, 3);
    ph_xyz = dbl_aloc2d(2 * l + 2, 3);
    ph_xyz_store = dbl_aloc2d(2 * l + 2, 3);
    ph_charge.assign(static_cast<std::size_t>(2 * l), 0.0);
    // kFreeParticles is 0, so the free-particle tables have no rows and the charge vector is
    // empty.
    fl_pos = dbl_aloc2d(fl, 3);
    fl_charge.assign(static_cast<std::size_t>(fl), 1.0);

    d_nucl = dbl_aloc2d(nn, nn);
    e_nucl_lj = dbl_aloc2d(nn, nn);
    e_nucl_dh = dbl_aloc2d(nn, nn);
}

// A repeated call returns at once and keeps the table contents. The size grows with the square of
// the fibre length: 7000 steps give 1000 beads, so d_bead alone holds a million entries.
void FibreSystem::allocate_pair_tables() {
    if (pair_tables_allocated_) return;
    const int l = sizes.len_all;
    const int nn = sizes.no_nucl;
    const int beads = sizes.red_bp_all;
    const int ph_beads = sizes.red_ph;
    const int fl = kFreeParticles;
    d_bead = dbl_aloc2d(beads, beads);
    e_bead = dbl_aloc2d(beads, beads);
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
    // Set last, so an allocation that throws leaves the flag false and a later call starts again.
    pair_tables_allocated_ = true;
}

// The order of the calls matters. param_order is settled before the table readers use it, and the
// linker tables are filled before prepare_mc copies them to the flexible steps.
void read_model_data(FibreSystem& s, const FibreInputs& inputs, bool combined_table_reader) {
    // Parameter order, linker names and the step-type tables.
    order({kParameterNames[0], kParameterNames[1], kParameterNames[2], kParameterNames[3],
           kParameterNames[4], kParameterNames[5]},
          s.param_order);
    const int n_link = readsq_tetra_di(s.names_link, inputs.sequence_path);
    // The tables were sized, and the positions checked, with the step count measured earlier. A
    // different count now would no longer match them.
    if (n_link != s.sizes.n_link) {
        throw InputError(inputs.sequence_path, 0, std::to_string(s.sizes.n_link) + " steps",
                         std::to_string(n_link) + " (the file changed during set-up)");
    }
    // Both branches fill the same two tables, tetra and di; just the reader differs.
    if (combined_table_reader) {
        readss_tetra_di(s.tetra, s.di, s.param_order);
    } else {
        readss_tetra(s.tetra, s.param_order);
        readss_di(s.di, s.param_order);
    }
    assign_tetra_di(n_link, s.names_link, s.tetra, s.di, s.stif_link, s.eq_link);

    // The junction table and the core, then the flexible-step tables.
    readss_tetra(s.junction_tetra, s.param_order);
    s.core_steps = read_nucl(s.helpars_nucl, s.names_nucl);
    // Comes after read_nucl and assign_tetra_di, because the junction keys are built from core
    // bases and the linker columns are copied from eq_link and stif_link.
    prepare_mc(s.eq_link, s.eq_mc, s.names_mc, s.names_link, s.names_nucl, s.nucl_pos,
               s.junction_tetra, s.sizes.itot_mc, s.stif_link, s.stif_mc);
}

// Each stage reads what the one before it wrote: step parameters, then base-pair positions and
// frames, then nucleosome centres and bp_pos0. The store tables are left as they were.
void build_working_set(FibreSystem& s) {
    const int l = s.sizes.len_all;
    // The final 0 names a changed flexible step, which the function requires to be in range. The
    // fibre step it returns is not needed for a full build.
    cmb_link_nucl(s.helpars_mc, s.helpars_nucl, s.helpars_all, s.names_mc, s.names_nucl,
                  s.names_all, s.nucl_pos, l, 0);
    cart_rec_old(l, kChainOrder, s.helpars_all, s.bp_pos, s.bp_orient, s.rot_mid, s.rot_step);
    nucl_positions(s.nucl_centre, s.bp_orient, s.bp_pos, s.nucl_offset, s.nucl_pos);
    refresh_bp_pos0(l + 1, s.bp_pos0, s.bp_pos);
}

// Valid only if energy() has run since helpars_mc last changed. Rounding depends on the order of
// addition, so another order could alter the last digits.
double elastic_total(const FibreSystem& s) {
    double total = 0.0;
    for (double e : s.step_energy) total += e;
    return total;
}

// helpars_mc is kept, while the coordinates derived from it become zero, so build_working_set must
// run before they are used. The pair tables in the list may still be empty, and the pair-energy
// tables are not cleared.
double reset_conformation(FibreSystem& s) {
    for (DoubleTable* t : {&s.helpars_all, &s.bp_pos, &s.nucl_centre, &s.bp_pos0, &s.d_bead,
                           &s.d_bp_fl, &s.d_nucl, &s.d_nucl_bead, &s.d_nucl_fl, &s.d_nucl_ph,
                           &s.d_ph, &s.d_ph_fl}) {
        t->fill_zero();
    }
    for (DoubleTable3* t : {&s.bp_orient, &s.rot_mid, &s.rot_step}) t->fill_zero();
    s.ph_partner.fill_zero();
    s.nucl_ph_partner.fill_zero();
    energy(s.sizes.itot_mc, s.helpars_mc, s.eq_mc, s.energy_work, s.stif_mc, s.step_energy);
    return elastic_total(s);
}

// num_red_mc is printed and has no other effect here.
void set_up_model(FibreSystem& s, const FibreInputs& inputs, int num_red_mc,
                  bool combined_table_reader) {
    read_model_data(s, inputs, combined_table_reader);

    // Initial parameters and their elastic energy.
    const int n = s.sizes.itot_mc;
    DoubleTable initial = dbl_aloc2d(kStepParams, n);
    readini(n, initial);
    s.helpars_mc = initial;
    energy(n, s.helpars_mc, s.eq_mc, s.energy_work, s.stif_mc, s.step_energy);
    // The starting energy is checked before it is printed or the conformation is reset, so a
    // rejected start goes no further.
    check_starting_energy(elastic_total(s), fibre_model.initial_parameters);
    if (inputs.verbose) {
        std::printf("enertot %lf\n", elastic_total(s));
        std::printf("num_red_mc %d\n", num_red_mc);
    }

    // A clean conformation; no free particles.
    s.initial_elastic_energy = reset_conformation(s);
    const std::array<double, 3> origin{0.0, 0.0, 0.0};
    initial_fl_pos(kFreeParticles, origin, s.fl_pos, kFreeParticleCube);
    if (inputs.verbose) std::printf("num_red_mc %d\n", num_red_mc);
}

}  // namespace mc
