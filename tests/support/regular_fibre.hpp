// Regular nucleosome arrays on random linker sequences, for tests of fibre
// set-up: the input files of a system and the flexible-step tables that the
// fibre programs build from them, read from the bundled model data.
#pragma once

#include <string>
#include <vector>

#include "mc/base/tables.hpp"
#include "tests/support/files.hpp"

namespace testsupport {

/// `count` nucleosomes `spacing` linker base pairs apart, with `spacing`
/// linker base pairs before the first and after the last (a nucleosome
/// repeat length of 147 + spacing), on a random linker drawn with
/// `sequence_seed`.
struct RegularFibre {
    std::vector<int> nucl_pos;
    std::string positions;  ///< the positions file text
    std::string sequence;   ///< the linker sequence file text
};
RegularFibre regular_fibre(int count, int spacing, unsigned int sequence_seed);

/// Writes the model data files, "pos.dat" and "seq.dat" of the fibre into `dir`.
void prepare_regular_fibre_dir(const TempDir& dir, const RegularFibre& fibre);

/// The flexible-step tables of a fibre, as the fibre programs build them.
struct FlexibleSteps {
    std::vector<int> nucl_pos;
    int itot_mc = 0;
    int len_all = 0;
    mc::DoubleTable eq_mc;
    mc::DoubleTable3 stif_mc;
    mc::DoubleTable helpars_nucl;
};
FlexibleSteps flexible_steps(const RegularFibre& fibre);

}  // namespace testsupport
