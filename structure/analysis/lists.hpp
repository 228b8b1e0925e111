// Atom index lists of the double-helix analysis: for every residue its C1',
// glycosidic N, reference C, O4', chi and sugar atoms; the P atoms; the
// backbone of each strand in chain order; and the atoms that make the bases.
// Every list is a vector of atom numbers (1..n, file order), sized to its
// content; entry k of a per-residue list belongs to residue k.
#pragma once

#include "structure/numerics/nrutil.hpp"

namespace structure {

/// Builds the lists from the tables of get_data (ry, names, N = num_bp,
/// n = num, coordinates):
///  - c1: "C1'" of every residue (2N); rn9: "N9 " of purines, "N1 " of
///    pyrimidines (2N); rc8: "C8 " of purines, "C6 " of pyrimidines (2N);
///  - p_list: every "P  " (2N, or 2N - 2 without the 5'-terminal P atoms);
///  - o4: every "O4'" (2N);
///  - chi: O4', C1', N9/N1, C4/C2 per residue (4 x 2N);
///  - sugar: C4', O4', C1', C2', C3' per residue (5 x 2N);
///  - backbone (num_backbone entries): per strand P, O5', C5', C4', C3', O3'
///    of each residue in chain order (12N, or 12N - 2 without terminal P);
///  - base_list (num_base entries): the atoms for which is_base_atom holds.
/// When the mean C3'-O3' distance exceeds 2.8 angstrom the O3' atoms seem to
/// be numbered with the following residue; the question is asked on standard
/// output and answered on standard input (an empty answer or the end of
/// input accepts; an answer beginning with N declines), and on acceptance
/// each O3' moves one residue back within its strand.
/// Stops through nrerror with "<atom> atom #s does not match #s of
/// base-pairs!" for a count that is not 2N, "P atom #s does not match #s of
/// base-pairs!" and "There are missing P atoms in the middle of the
/// strucutre!". The atom numbered left_out_p (0: none) is left out of the P
/// and backbone lists (see lone_five_prime_p).
void get_list(LVector& c1, LVector& rn9, LVector& p_list, LVector& o4, LVector& rc8, LVector& chi,
              LVector& backbone, long& num_backbone, LVector& sugar, LVector& base_list,
              long& num_base, const LVector& ry, const CMatrix& names, long num_bp, long num,
              const DMatrix& xyz, long left_out_p = 0);

/// The atom number of the P atom of a strand's 5' residue when only one of
/// the two 5' residues has one, else 0. Both strands are then measured
/// without their 5'-terminal P (the atom stays in the structure), as the
/// lists assume one layout for the two strands. Atom tables of get_data.
long lone_five_prime_p(const CMatrix& names, const CVector& res_name, const LVector& res_num,
                       long num, long num_bp);

/// Checks that the P atoms of p_list (from get_list) lie one in every
/// residue or, when there are 2N - 2 of them, one in every residue but the
/// first of each strand, as the backbone list assumes. Atom tables of
/// get_data (residue letters and numbers of the num atoms). Stops through
/// nrerror with "There are missing P atoms in the middle of the
/// strucutre!" when a P atom sits elsewhere.
void check_p_residues(const LVector& p_list, const CVector& res_name, const LVector& res_num,
                      long num, long num_bp);

}  // namespace structure
