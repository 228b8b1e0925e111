// Console pieces shared by the rebuild dialogues: clearing the terminal,
// menu choices, file names with defaults, the representation menu and the
// backbone connection of a block model.
#pragma once

#include <string>

namespace structure {

/// Clears the terminal with the platform's "clear" program, started
/// directly (no shell) and waited for; only when standard output is a
/// terminal. The program's failure or absence is not reported.
void clear_terminal();

/// Prints prompt (no line end), reads a word and returns its integer value
/// when it lies in lo..hi, else dft (an empty answer and the end of input
/// included); an answer that is not a whole number is asked again
/// (ask_whole).
long ask_choice(const char* prompt, long lo, long hi, long dft);

/// Prints prompt (no line end), reads a word and returns it, or dft when
/// the answer is empty.
std::string ask_name(const char* prompt, const char* dft);

/// Representation of a rebuilt model.
inline constexpr long kAtomicModel = 1;
inline constexpr long kBlockModel = 2;

/// The representation menu: kBlockModel for the answer 2, kAtomicModel for
/// every other answer.
long choose_representation();

/// The connection file of a block model: the file name (the part after the
/// last '/') up to and including its first '.', or the whole name and a '.'
/// when it has none, then "cnt" ("TIRN_gen.out" gives "TIRN_gen.cnt",
/// "abc.def.out" "abc.cnt", "model" "model.cnt", "run.d/model" "run.d/model.cnt").
std::string connection_file_name(const std::string& model);

/// The connection step after a block model was written: announces that the
/// model has no backbone bonds, writes the connected model (alc_connect) to
/// connection_file_name(model), announces it and returns its name.
std::string connect_block_model(const std::string& model);

}  // namespace structure
