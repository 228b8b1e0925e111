/*
 * Builds evenly spaced fibres as text and turns them into the step tables that tests inspect.
 * flexible_steps works in stages: it reads the linker sequence, assigns stiffness and equilibrium
 * values to the linker steps, then has prepare_mc combine these with the nucleosome positions.
 * Each table is sized from counts found in the stage before, so the order matters.
 */
#include "tests/support/regular_fibre.hpp"

#include <random>

#include "mc/fibre/fibre.hpp"
#include "mc/model/sequence.hpp"
#include "mc/model/stiffness.hpp"
#include "tests/support/fibre_fixture.hpp"

namespace testsupport {

RegularFibre regular_fibre(int count, int spacing, unsigned int sequence_seed) {
    RegularFibre fibre;
    for (int i = 0; i < count; ++i) {
        fibre.nucl_pos.push_back(spacing * (i + 1));
        fibre.positions += (i ? " " : "") + std::to_string(fibre.nucl_pos.back());
    }
    fibre.positions += "\n";
    std::mt19937 gen(sequence_seed);
    // With count 2 and spacing 20 the positions are 20 and 40 and the linker has 20 * 3 + 1 = 61
    // bases.
    const int bases = spacing * (count + 1) + 1;
    for (int i = 0; i < bases; ++i) fibre.sequence += "ACGT"[gen() % 4];
    fibre.sequence += "\n";
    return fibre;
}

void prepare_regular_fibre_dir(const TempDir& dir, const RegularFibre& fibre) {
    prepare_fibre_dir(dir, fibre.positions, fibre.sequence);
}

FlexibleSteps flexible_steps(const RegularFibre& fibre) {
    TempDir dir;
    // The sequence is read through a file name, so the text goes to a temporary file first.
    write_file(dir.file("seq.dat"), fibre.sequence);
    const mc::SequenceSize size = mc::get_seq_len(dir.file("seq.dat"));
    mc::CharTable names_link = mc::char_aloc2d(size.len_seq, mc::kNameSlot);
    const int n_link = mc::readsq_tetra_di(names_link, dir.file("seq.dat"));
    mc::StepTypeTable tetra(mc::kTetraEntries), di(mc::kDiEntries);
    mc::read_step_type_table(tetra, data_file("stif_qfm1_k_avg_miniorb.dat").string());
    mc::read_step_type_table(di, data_file("stif_qfm1_di_k_avg_miniorb.dat").string());
    mc::DoubleTable3 stif_link = mc::dbl_aloc3d(size.len_seq, 6, 6);
    // Index order differs between the two tables: equilibrium values are [parameter][step],
    // stiffness is [step][row][column].
    mc::DoubleTable eq_link = mc::dbl_aloc2d(6, size.len_seq);
    mc::assign_tetra_di(n_link, names_link, tetra, di, stif_link, eq_link);

    FlexibleSteps steps;
    steps.nucl_pos = fibre.nucl_pos;
    const int no_nucl = static_cast<int>(fibre.nucl_pos.size());
    // Each nucleosome adds one entry to the linker steps: 100 linker steps and 2 nucleosomes give
    // 102. len_all further counts kCoreSteps for each core.
    steps.itot_mc = n_link + no_nucl;
    steps.len_all = steps.itot_mc + mc::kCoreSteps * no_nucl;
    steps.helpars_nucl = mc::dbl_aloc2d(6, mc::kCoreSteps);
    mc::CharTable names_nucl = mc::char_aloc2d(mc::kCoreBasePairs, mc::kNameSlot);
    {
        // read_nucl is given no path, so the working directory is switched to the data directory
        // for this call and restored at the closing brace.
        const ScopedCwd in_data(data_dir());
        mc::read_nucl(steps.helpars_nucl, names_nucl);
    }
    steps.eq_mc = mc::dbl_aloc2d(6, steps.itot_mc);
    steps.stif_mc = mc::dbl_aloc3d(steps.itot_mc, 6, 6);
    mc::CharTable names_mc = mc::char_aloc2d(steps.itot_mc, mc::kNameSlot);
    mc::prepare_mc(eq_link, steps.eq_mc, names_mc, names_link, names_nucl, steps.nucl_pos, tetra,
                   steps.itot_mc, stif_link, steps.stif_mc);
    return steps;
}

}  // namespace testsupport
