// Local-parameter sequence models: the interactive sources of the VOLK
// rebuild that ask for a base sequence and fill its step-parameter table
// with a regular form (std_VOLK), a dimer model (dimer_VOLK) or a trimer
// roll model (trimer_VOLK), and save the sequence with its step parameters
// (wrt_seq_VOLK).
//
// Step parameter table: dmatrix rows 1..N, columns shift, slide, rise
// (angstrom), tilt, roll, twist (degrees); row 1 is all zeros. Model files
// lie below the data root's "/BendModel/". Every answer is one word read by
// read_stdin_str; an empty answer takes the default.
#pragma once

#include <string>

#include "structure/numerics/nrutil.hpp"

namespace structure {

/// A standard A, B, C or Z form, or six step parameters entered by the user
/// (asked again until a line holds six numbers; the end of input stops
/// through nrerror), on an entered sequence; then wrt_seq_VOLK.
void std_VOLK(long& num, CMatrix& strands, DMatrix& step_par);

/// A dimer model (Calladine, Bolshoy, De Santis, X-ray averages or a user
/// file) on an entered sequence; then wrt_seq_VOLK. A model file whose steps
/// are out of order stops through nrerror "Base step in wrong order!!!", one
/// that lacks a number through nrerror naming the file.
void dimer_VOLK(long& num, CMatrix& strands, DMatrix& step_par);

/// A trimer roll model (Satchwell, Brukner or a user file) mapped linearly
/// onto an entered roll range, on an entered sequence of N + 1 bases (N
/// pairs; rise 3.34, twist 34.3); then wrt_seq_VOLK. Stops through nrerror
/// for an entry whose halves don't pair ("There are mismatched bases!"), an
/// inverted roll range ("Error roll angle range!"), and, naming the file, for
/// a model whose values are all equal, one that lacks a trinucleotide, or
/// an entry that is not a seven-character word followed by a number.
void trimer_VOLK(long& num, CMatrix& strands, DMatrix& step_par);

/// Asks for the output name (Dft "VOLK_seq.dat") and writes the sequence
/// parameter file of pairs 1..num.
void wrt_seq_VOLK(long num, const CMatrix& strands, const DMatrix& step_par);

/// A dimer model: 16 steps (the ten of the file, then TT TC CT CC GT TG)
/// with shift, slide, rise, tilt, roll, twist each.
struct DimerModel {
    std::string names[16];
    double par[16][6];
};

/// Reads a dimer model file (three free lines, then AA GA AG GG AT AC GC TA
/// CA CG with six numbers each) and derives TT TC CT CC GT TG.
DimerModel read_dimer_model(const std::string& path);

/// A trimer model: the 32 seven-character words and their values.
struct TrimerModel {
    std::string words[32];
    double values[32];
};

/// Reads a trimer model file (three free lines, then 32 entries) and checks
/// that the halves of every entry pair and that every trinucleotide occurs.
TrimerModel read_trimer_model(const std::string& path);

/// The index (0..31) of the first entry whose first or second half is the
/// trinucleotide, or -1.
int trimer_entry(const TrimerModel& model, const char* trinucleotide);

}  // namespace structure
