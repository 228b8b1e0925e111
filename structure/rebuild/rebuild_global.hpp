// Global-parameter (TIRN) rebuild of a double helix: every base pair placed
// directly about a straight helix axis (z) from six global parameters, as an
// all-atom model (PDB) or a block model (ALCHEMY), and the interactive
// dialogue TIRN_build that chooses the source, the output and the
// representation.
//
// Global table: dmatrix rows 1..N, columns X-disp, Y-disp, rise (angstrom),
// inclination, tip, twist (degrees). X-disp, Y-disp, inclination and tip
// belong to pair k; rise and twist of row k are the increments from pair k
// - 1 to pair k (zero in row 1 of the regular forms).
#pragma once

#include <string>

#include "structure/geometry/geometry.hpp"
#include "structure/numerics/nrutil.hpp"

namespace structure {

/// The whole dialogue: source menu (1 uniform regular helix, 2 a sequence
/// parameter file, 3 an exact file of base-pair and global parameters, 4
/// quit, which returns at once with nothing written), output name (Dft
/// "TIRN_gen.out"), representation, the backbone connection of a block model
/// and the offer to show the model. Failures throw StructureError (nrerror).
void TIRN_build();

/// Source 1: a standard A, B, C or Z form, or six global parameters entered
/// by the user (asked again until a line holds six; the end of input stops
/// through nrerror), on an entered sequence; rise and twist are moved down
/// one row so that row 1 has none. Then wrt_seq_TIRN.
void std_TIRN(long& num, CMatrix& strands, DMatrix& glb_par);

/// Source 2: asks for a sequence parameter file (Dft "TIRN_seq.dat") and
/// reads it; strand II must be the complement of strand I ("There are
/// mismatched bases!"; a letter other than A, C, G, T: "Illegal base
/// exists!").
void step_TIRN(long& num, CMatrix& strands, DMatrix& glb_par);

/// Source 3: asks for an exact file and reads per pair six base-pair and six
/// global parameters.
void exact_TIRN(long& num, CMatrix& strands, DMatrix& bppar, DMatrix& glb_par);

/// Asks for the base geometry set (Dft NDB96) and writes the all-atom model
/// of pairs 1..num to outpath; `convention` says what the base-pair
/// parameters count from (PairConvention::kRingFrames for the exact file).
void atomic_TIRN(long num, const CMatrix& strands, const DMatrix& bppar, const DMatrix& glb_par,
                 long xdir, const std::string& outpath,
                 PairConvention convention = PairConvention::kIdealPair);

/// Asks for the block file and writes one block per pair to outpath.
void block_TIRN(long num, const DMatrix& glb_par, long xdir, const std::string& outpath);

/// Asks for the output name (Dft "TIRN_seq.dat") and writes the sequence
/// parameter file of pairs 1..num.
void wrt_seq_TIRN(long num, const CMatrix& strands, const DMatrix& glb_par);

}  // namespace structure
