// Step types and sequence input: reading a DNA sequence, counting its steps
// and naming the type of every step, and the index of each step parameter.
#pragma once

#include <array>
#include <string>

#include "mc/model/model_variant.hpp"
#include "mc/base/tables.hpp"

namespace mc {

/// Number of step parameters: shift, slide, rise (angstrom), tilt, roll,
/// twist (degrees), in this order in every helpars table.
inline constexpr int kStepParams = 6;
/// Length of a step-name slot: a name of at most 9 characters and its terminator.
inline constexpr int kNameSlot = 10;
/// The four-letter abbreviations of the six parameters, in index order.
inline constexpr std::array<const char*, kStepParams> kParameterNames{"shif", "slid", "rise",
                                                                      "tilt", "roll", "twis"};
/// Row indices of the six parameters, position p naming the row of name p.
using ParameterOrder = std::array<int, kStepParams>;

/// Table sizes of a sequence file of N bases.
struct SequenceSize {
    int len_seq;  ///< row capacity of per-step tables, N + 6
    int steps;    ///< number of steps, N - 1
};

/// Reads and checks the sequence of a file: one line of the letters A, C, G
/// and T. A carriage return before the line end is dropped, a missing final
/// line end is allowed, and empty lines after the sequence are ignored.
/// Throws InputError naming the file (and the offending letter or line) when
/// the file cannot be read, holds no sequence, holds more than one line of
/// text, holds another letter, or has fewer than `min_bases` bases.
std::string read_sequence(const std::string& path, int min_bases);

/// Sizes of the per-step tables of the sequence file (at least two bases).
SequenceSize get_seq_len(const std::string& path);

/// For each position p, the parameter index of names[p] among "shif" ...
/// "twis"; a name that matches none leaves indices[p] as it was.
void order(const std::array<std::string, kStepParams>& names, ParameterOrder& indices);

/// Model 3 names: every step by its tetranucleotide, the missing outer flank
/// of the two end steps written as C ("CACG", ..., "CGTC"). Returns N - 1.
/// Needs at least three bases. The bare-chain variant prints every name and
/// then the last name once more.
int readsq_tetra_di(CharTable& names, const std::string& path,
                    const ModelVariant& variant = fibre_model);

}  // namespace mc
