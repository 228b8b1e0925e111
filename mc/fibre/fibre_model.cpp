/*
 * Builds the constant side of a fibre run and the parameters the run starts from. The constructor
 * takes over the topology, settles the screening and allocates the tables to the fibre's sizes.
 * read_fibre_model then fills those tables, passing the linker data through local tables that
 * prepare_mc merges into the flexible-step tables. Given a finished model,
 * read_starting_parameters reads the initial step parameters and hands them to
 * starting_parameters, which attaches their elastic energies.
 */
#include "mc/fibre/fibre_model.hpp"

#include <cstdio>
#include <string>
#include <utility>

#include "mc/base/errors.hpp"
#include "mc/fibre/bodies.hpp"
#include "mc/fibre/fibre.hpp"
#include "mc/model/stiffness.hpp"

namespace mc {

FibreModel::FibreModel(Topology fibre, const ModelSettings& chosen)
    : FibreConstants{chosen}, topology(std::move(fibre)) {
    // A salt sets the screening, and the Debye-Hueckel windows follow it.
    apply_salt(settings);
    // Without salt both cut-offs keep the values FibreConstants gave them.
    if (settings.salt > 0.0) {
        const ScreenedCutOffs cut = screened_cut_offs(settings.inverse_debye_length);
        dh_cut_off = cut.phosphate;
        nucl_dh_cut_off = cut.nucleosome;
    }
    // The sizes come from the member because `fibre` has already been moved from. Note the index
    // order below: eq_mc goes by parameter, then step, whereas stif_mc goes by step first.
    const FibreSizes& s = topology.sizes();
    eq_mc = dbl_aloc2d(kStepParams, s.itot_mc);
    stif_mc = dbl_aloc3d(s.itot_mc, kStepParams, kStepParams);
    names_mc = char_aloc2d(s.itot_mc, kNameSlot);
    helpars_nucl = dbl_aloc2d(kStepParams, kCoreSteps);
    names_nucl = char_aloc2d(kCoreBasePairs, kNameSlot);

    // Charges: every core alike, every phosphate by the run it lies in.
    nucl_charge.assign(static_cast<std::size_t>(s.no_nucl), settings.nucleosome_charge);
    // The run bounds count steps and ph_charge holds two phosphates per step, so a copy is
    // doubled: a bound of 10 becomes 20. The topology keeps its own bounds unchanged.
    std::vector<int> ph_bound(topology.run_bounds().begin(), topology.run_bounds().end());
    for (int& b : ph_bound) b *= 2;
    ph_charge.assign(static_cast<std::size_t>(2 * s.len_all), 0.0);
    charges_ph(ph_charge, ph_bound, linker_phosphate_charge, core_phosphate_charge);
}

FibreModel read_fibre_model(const FibreInputs& inputs, Topology topology,
                            bool combined_table_reader, const ModelSettings& settings) {
    FibreModel m(std::move(topology), settings);
    // Read through m, since the `topology` argument is moved from by now.
    const FibreSizes& sizes = m.topology.sizes();

    // Parameter order, linker names and the step-type tables.
    order({kParameterNames[0], kParameterNames[1], kParameterNames[2], kParameterNames[3],
           kParameterNames[4], kParameterNames[5]},
          m.param_order);
    CharTable names_link = char_aloc2d(sizes.len_seq, kNameSlot);
    const int n_link = readsq_tetra_di(names_link, inputs.sequence_path);
    // The tables of m were sized from the step count found earlier, so a sequence that now yields
    // another count must stop here, before anything is assigned by step.
    if (n_link != sizes.n_link) {
        throw InputError(inputs.sequence_path, 0, std::to_string(sizes.n_link) + " steps",
                         std::to_string(n_link) + " (the file changed during set-up)");
    }
    StepTypeTable tetra{kTetraEntries};
    StepTypeTable di{kDiEntries};
    if (combined_table_reader) {
        readss_tetra_di(tetra, di, m.param_order);
    } else {
        readss_tetra(tetra, m.param_order);
        readss_di(di, m.param_order);
    }
    DoubleTable3 stif_link = dbl_aloc3d(sizes.len_seq, kStepParams, kStepParams);
    DoubleTable eq_link = dbl_aloc2d(kStepParams, sizes.len_seq);
    assign_tetra_di(n_link, names_link, tetra, di, stif_link, eq_link);

    // The junction table and the core, then the flexible-step tables.
    StepTypeTable junction_tetra{kTetraEntries};
    // Kept apart from `tetra`: the linker steps have been assigned from that table already, and
    // prepare_mc takes this one for the junctions.
    readss_tetra(junction_tetra, m.param_order);
    read_nucl(m.helpars_nucl, m.names_nucl);
    prepare_mc(eq_link, m.eq_mc, m.names_mc, names_link, m.names_nucl, m.topology.positions(),
               junction_tetra, sizes.itot_mc, stif_link, m.stif_mc);
    return m;
}

// Works on its own copy of `parameters`. The deviation table is only workspace for energy() and is
// dropped on return.
StartingParameters starting_parameters(const FibreModel& model, const DoubleTable& parameters) {
    const int n = model.topology.flexible_steps();
    StartingParameters start{parameters, std::vector<double>(static_cast<std::size_t>(n), 0.0)};
    DoubleTable deviation = dbl_aloc2d(kStepParams, n);
    energy(n, start.parameters, model.eq_mc, deviation, model.stif_mc, start.step_energy);
    // Added in step order, as elastic_total does, because floating-point sums depend on the order
    // of their terms.
    for (double e : start.step_energy) start.elastic_energy += e;
    return start;
}

StartingParameters read_starting_parameters(const FibreModel& model, bool verbose,
                                            std::int64_t num_red_mc) {
    DoubleTable initial = dbl_aloc2d(kStepParams, model.topology.flexible_steps());
    readini(model.topology.flexible_steps(), initial);
    StartingParameters start = starting_parameters(model, initial);
    check_starting_energy(start.elastic_energy, fibre_model.initial_parameters);
    // Printed after the energy check, so a refused start writes none of these lines.
    if (verbose) {
        std::printf("enertot %lf\n", start.elastic_energy);
        std::printf("num_red_mc %lld\n", static_cast<long long>(num_red_mc));
        std::printf("num_red_mc %lld\n", static_cast<long long>(num_red_mc));
    }
    return start;
}

}  // namespace mc
