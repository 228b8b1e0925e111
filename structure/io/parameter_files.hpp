// Per-pair parameter files of the rebuild: the sequence parameter files
// that the sequence models write ("VOLK_seq.dat", "TIRN_seq.dat") and the
// exact files that hold base-pair and step (or global) parameters of every
// pair.
//
// Layout: the first line gives the number of base pairs N (its first
// integer), the second line is a column header, then per pair a word X-Y
// (the strand-I letter first, the strand-II letter third) and six numbers
// for each table, separated by any whitespace.
#pragma once

#include <string>

#include "structure/numerics/nrutil.hpp"

namespace structure {

/// Reads a parameter file into the strand strings and rows 1..num of the
/// tables: six numbers per pair into `first`, then, when `second` is given,
/// six more into it. Letters are upper-cased. Stops through nrerror naming
/// the file when it can't be opened, the first line gives no count from 1 to
/// the capacity of the tables, a pair word is shorter than three characters
/// or longer than 511, or a number is missing.
void read_pair_parameters(const std::string& path, long& num, CMatrix& strands, DMatrix& first,
                          DMatrix* second = nullptr);

/// Writes a sequence parameter file: "%5ld base-pairs\n", the header line,
/// then per pair "%c-%c " and the six values of its row as "%8.2f". Stops
/// through nrerror when the file can't be written.
void write_pair_parameters(const std::string& path, long num, const CMatrix& strands,
                           const DMatrix& par, const char* header);

}  // namespace structure
