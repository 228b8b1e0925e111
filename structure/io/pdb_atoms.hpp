// PDB files as input of the double-helix analysis: the two nucleic-acid
// strands of a PDB entry turned into the six-field atom lines that get_data
// reads ("name letter residue x y z").
//
// Taken from the file: ATOM records (up to the first ENDMDL or END) of the
// standard nucleotides DA, DC, DG, DT, DU and A, C, G, T, U (DNA and RNA);
// of an atom with alternate locations the first location met for that atom;
// no hydrogens. The modern names OP1, OP2, OP3 become O1P, O2P, O3P. Other
// residues with a C1' atom (modified or unknown nucleotides, in ATOM or
// HETATM records) are not read: one at a strand end is named in a warning
// on standard error, one inside a strand stops the run. Record, residue and
// atom names are read in any case; chain identifiers are case-sensitive.
// Strand I is the first chain, strand II the second, each in file order
// (5' to 3'). Residue numbers are kept unless two neighbouring residues
// would then look alike to the analysis (same number and base letter, as
// with insertion codes); the residues are then numbered 1..2N in order.
#pragma once

#include <string>
#include <vector>

namespace structure {

/// True when path names a PDB file: its extension is .pdb or .ent (in any
/// case), or one of its lines begins with an ATOM or HETATM record.
bool is_pdb_file(const std::string& path);

/// The two strands of a PDB file as atom lines, and the chains they came from.
struct PdbStrands {
    std::vector<std::string> lines;
    char chain1 = ' ';  ///< chain of strand I
    char chain2 = ' ';  ///< chain of strand II
};

/// The two strands of the PDB file at path. chain1 and chain2 name the
/// chains of strand I and strand II (case-sensitive); with both 0 the file
/// must hold exactly two nucleic-acid chains, taken in file order. Throws
/// StructureError (nrerror) with a message naming the file when the chains
/// are missing, not two, of unequal length, a modified nucleotide lies
/// inside a strand, or a record is unreadable.
PdbStrands read_pdb_strands(const std::string& path, char chain1 = 0, char chain2 = 0);

/// The atom lines of read_pdb_strands.
std::vector<std::string> pdb_to_atom_lines(const std::string& path, char chain1 = 0,
                                           char chain2 = 0);

}  // namespace structure
