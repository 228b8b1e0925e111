// Local-parameter (VOLK) rebuild of a double helix: base pairs placed one
// after the other by the six step parameters of every step, as an all-atom
// model (PDB) or a block model (ALCHEMY); the sources of the step table that
// come from the caller or from a file; and VOLK_build, the silent rebuild
// that the bare-chain program calls after every variation.
//
// Tables: strand strings (console.hpp), base-pair parameter table and step
// parameter table dmatrix(1, N, 1, 6) with one row per base pair; row k of
// the step table is the step from pair k - 1 to pair k (shift, slide, rise
// in angstrom; tilt, roll, twist in degrees), row 1 all zeros.
//
// Tables of the Monte Carlo side (mc/base/tables.hpp): `helpars` 6 x n
// [parameter][step]; step-table lines as output_str_tetra fills them (line
// 0 the pair count, line 1 a header, line k + 1 base pair k for k = 1..n,
// line n + 3 the last pair n + 1), each pair line beginning with a word X-Y.
#pragma once

#include <string>

#include "mc/base/tables.hpp"
#include "structure/geometry/geometry.hpp"
#include "structure/numerics/nrutil.hpp"

namespace structure {

/// Source 4: N = n + 1; the letters of pair k from the first word of line k
/// + 1 (the last pair from line n + 3), upper-cased; step row 1 zeros, step
/// row k = helpars column k - 2. Stops through nrerror when n is below 1,
/// N exceeds the tables (at most 100000 pairs), the tables are smaller than
/// n steps, or a pair line does not begin with a word of three characters.
void step_VOLK(long& num, CMatrix& strands, DMatrix& step_par, long n,
               const mc::DoubleTable& helpars, const mc::CharTable& lines);

/// Source 5: asks "Name of the local VOLK parameter data file: " and reads
/// N, the letters, and per pair six base-pair and six step parameters.
/// Stops through nrerror on a file that can't be read as described in
/// parameter_files.hpp.
void exact_VOLK(long& num, CMatrix& strands, DMatrix& bppar, DMatrix& step_par);

/// Representation 1: writes the all-atom model of pairs 1..num, built from
/// the standard bases below the data root ("/BaseGeo/NDB96_" + letter +
/// ".pdb", each file read once), to outpath. The base-pair parameters count
/// from the standard pair, or, with PairConvention::kRingFrames (the exact
/// source), are those the analysis measures between the bases' ring frames.
void atomic_VOLK(long num, const CMatrix& strands, const DMatrix& bppar, const DMatrix& step_par,
                 long xdir, const std::string& outpath,
                 PairConvention convention = PairConvention::kIdealPair);

/// Representation 2: asks for the block file and writes one block per pair
/// to outpath (ALCHEMY format, no backbone bonds yet).
void block_VOLK(long num, const DMatrix& step_par, long xdir, const std::string& outpath);

/// The rebuilt model of n steps (n + 1 base pairs) of one variation, from
/// the parameters `helpars` and the letters of the step-table `lines`,
/// written as "<root>/output_velmora/structure_%.6d.pdb" with the variation
/// number. `step_names` is accepted for the caller's convenience and not
/// read. Asks and prints nothing; every failure (VELMORA unset, missing
/// data, an output directory that does not exist) stops through nrerror.
void VOLK_build(int n, const mc::CharTable& step_names, const mc::DoubleTable& helpars,
                int variation, const mc::CharTable& lines, const std::string& root);

/// The output file of VOLK_build: "<root>/output_velmora/structure_%.6d.pdb".
std::string volk_structure_path(const std::string& root, int variation);

}  // namespace structure
