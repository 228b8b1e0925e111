// Console layer of the structure library: one-word answers, whole lines for
// dialogues that ask again until they get an answer, entering a base sequence
// and its Watson-Crick complement, and showing a model in the RasMol viewer.
//
// Strand strings are a character matrix with row 1 (strand I) and row 2
// (strand II), columns from 0, so that each row is an ordinary C text and base
// pair k is character k - 1; strand_strings() makes one for 100000 pairs.
#pragma once

#include <string>

#include "structure/numerics/nrutil.hpp"

namespace structure {

/// Strand strings for up to 100000 base pairs: cmatrix(1, 2, 0, 100000),
/// both rows empty texts.
CMatrix strand_strings();

/// Reads one line (at most 511 characters) from standard input and returns
/// its first whitespace-delimited word; an empty or blank line and the end
/// of input give the empty text. A longer line stops through nrerror.
std::string read_stdin_str();

/// Reads one whole line from standard input for a dialogue that repeats its
/// question. The end of input stops through nrerror with "Unexpected end of
/// input"; a line longer than 511 characters stops likewise.
std::string read_stdin_line();

/// Reads lines until one holds exactly `count` finite decimal numbers
/// separated by blanks, stores them in values[1..count] and returns; after
/// every other line it prints retry_text and a line feed. The end of input
/// stops through nrerror with "Unexpected end of input".
void read_stdin_numbers(DRef values, long count, const char* retry_text);

/// Prints prompt (no line end) and reads a one-word answer until it is
/// empty (returns false: the caller's default) or a whole number (stored in
/// value, returns true); any other answer ("12222H22", "2.5", "x") prints
/// "A whole number is needed. Try again!" and asks again. The end of input
/// counts as an empty answer.
bool ask_whole(const char* prompt, long& value);

/// As ask_whole for a finite decimal number ("nan", "inf", "0x1p3" and
/// words with trailing characters are asked again with "A decimal number
/// is needed. Try again!").
bool ask_decimal(const char* prompt, double& value);

/// Upper-cases seq[0..len-1] in place and writes its complement (A-T, C-G)
/// into comp; both texts end at len. A letter other than A, C, G, T stops
/// through nrerror with "Illegal base exists!".
void comp_base(char* comp, char* seq, long len);

/// Console dialogue that enters strand I from a file or as a repeated unit,
/// sets strand II to its complement and num to the number of base pairs.
/// A negative repeat count or a sequence longer than the strand strings hold
/// (100000 bases) stops through nrerror.
void get_sequence(CMatrix& strands, long& num);

/// True when an X display is named (DISPLAY set and not empty), so that a
/// viewer can open a window.
bool display_available();

/// Offers to show the model at path in RasMol: representation 1 is an atomic
/// (PDB) model, any other value a block (ALCHEMY) model. The viewer runs as a
/// child process with the script below the structure data root, and the call
/// waits for it. A viewer that can't be started is reported on standard error
/// and the call returns. Without a display nothing is offered or read: one
/// line says that no display was found.
void str_display(long representation, const std::string& path);

}  // namespace structure
