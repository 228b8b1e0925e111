// Chain breaks of a double helix: neighbouring residues of a strand that are
// not linked, found before the analysis measures anything.
//
// A strand breaks between residues a and b (b following a in the file) when
// both the numbering and the geometry say so: their residue numbers are not
// consecutive (they differ by other than 1: residues are missing between
// them) and the P atom of b lies farther than kLinkDistance from the O3'
// atom of a and from the O3' listed with b (files that number every O3'
// with the following residue). Either alone is no break: a jump in the
// numbering of a linked strand is only numbering, and models built pair by
// pair need not close their backbone. Base pairs k and k + 1 are
// neighbours while at least one strand links their residues: a missing
// base pair breaks both strands, and the step across it is left out of the
// step tables (its values print as "--" and take no part in the means or
// in the helix axis); a break of one strand leaves the step in, and only
// the backbone values across the break are left out. The parameter side
// files keep every step as measured, as the rebuild needs each pair's
// transform to give the structure back.
//
// Steps are numbered k = 1..N-1, step k joining base pairs k and k + 1. On
// strand I the link of step k joins residues k and k + 1; on strand II it
// joins the residues 2N - k and 2N - k + 1 (those of pairs k + 1 and k).
#pragma once

#include <string>
#include <vector>

#include "structure/numerics/nrutil.hpp"

namespace structure {

/// The longest O3'-P distance (angstrom) that counts as a bond.
inline constexpr double kLinkDistance = 2.5;

/// The broken links of the two strands, by step.
struct ChainBreaks {
    long num_bp = 0;              ///< N (0: no structure, no breaks)
    std::vector<char> broken[2];  ///< [strand 0: I, 1: II][k], k = 1..N-1

    /// True when strand (0: I, 1: II) does not link the residues of step k.
    bool link_broken(int strand, long k) const;
    /// True when neither strand links the pairs of step k: the step is left
    /// out of the step tables.
    bool step_left_out(long k) const;
    /// True when some step is left out.
    bool any_step_left_out() const;
};

/// The chain breaks of the structure (atom tables of get_data, with the
/// atoms check_residue_atoms guarantees). Writes one warning per broken
/// step on standard error, naming the file, the strand (with its label,
/// e.g. "strand I (chain A)"), the residues and the O3'-P distance, and
/// saying whether the step is left out. Throws StructureError (nrerror),
/// with no warning, when every step is left out (no two neighbouring pairs
/// define the helix).
ChainBreaks find_chain_breaks(const CMatrix& names, const CVector& res_name, const LVector& res_num,
                              const DMatrix& xyz, long num, long num_bp, const std::string& path,
                              const std::string strand_labels[2]);

}  // namespace structure
