// Writes the equilibrium step parameters of a sequence in the elastic model
// of chainsim (tetranucleotide steps inside the chain, dinucleotide steps at
// its two ends) in the layout of the initial-parameter file: one line per
// step, shift slide rise (angstrom) tilt roll twist (degrees), each number
// in the shortest form that reads back to the same value. A chain started
// from this file starts with elastic energy 0.
//
// Usage: chain_equilibrium <sequence file> <tetranucleotide table>
//                          <dinucleotide table> <output file>
#include <cstdio>

#include "mc/model/energy.hpp"
#include "mc/base/errors.hpp"
#include "mc/base/program.hpp"
#include "mc/model/sequence.hpp"
#include "mc/model/stiffness.hpp"

int main(int argc, char** argv) {
    return mc::run_main("chain_equilibrium", [&] {
        if (argc != 5)
            throw mc::Error(
                "usage: chain_equilibrium <sequence file> <tetranucleotide table> "
                "<dinucleotide table> <output file>");
        // Step names, the two type tables and the per-step values.
        const mc::SequenceSize size = mc::get_seq_len(argv[1]);
        mc::CharTable names = mc::char_aloc2d(size.len_seq, mc::kNameSlot);
        const int n = mc::readsq_tetra_di(names, argv[1]);
        mc::StepTypeTable tetra(mc::kTetraEntries), di(mc::kDiEntries);
        mc::read_step_type_table(tetra, argv[2]);
        mc::read_step_type_table(di, argv[3]);
        mc::DoubleTable3 stif = mc::dbl_aloc3d(size.len_seq, 6, 6);
        mc::DoubleTable eq = mc::dbl_aloc2d(6, size.len_seq);
        mc::assign_tetra_di(n, names, tetra, di, stif, eq);

        mc::write_initial_parameters(argv[4], n, eq);
        return 0;
    });
}
