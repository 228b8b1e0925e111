// The interactive local-parameter (VOLK) rebuild: the source menu over the
// five sources of the local family, the output name, the representation,
// the backbone connection of a block model and the offer to show the model.
#pragma once

#include <string>

#include "mc/base/tables.hpp"

namespace structure {

/// The whole dialogue. Sources: 1 a regular form (std_VOLK), 2 a dimer model
/// (dimer_VOLK), 3 a trimer model (trimer_VOLK), 4 a step parameter file
/// written by chainsim (read_step_table, then step_VOLK), 5 an exact file of
/// base-pair and step parameters (exact_VOLK), 6 quit (returns at once,
/// nothing written). Output name Dft "VOLK_gen.out". Failures throw
/// StructureError (nrerror).
void VOLK_rebuild();

/// Reads a step parameter file as chainsim writes it
/// ("output_dnaflex/output_coordinates_%.6d.dat": "<N> base-pairs", a
/// header, then N lines "X-Y" and six parameters, the first line with the
/// zeros of the first pair) into n = N - 1 steps of helpars (6 x n, column
/// k - 2 from the line of pair k) and the step-table lines in the layout
/// step_VOLK reads (line k + 1 pair k, line n + 2 empty, line n + 3 the last
/// pair). Stops through nrerror naming the file when it can't be read so,
/// holds fewer than two or more than 100000 pairs, or a line lacks its word
/// or a number.
void read_step_table(const std::string& path, long& n, mc::DoubleTable& helpars,
                     mc::CharTable& lines);

}  // namespace structure
