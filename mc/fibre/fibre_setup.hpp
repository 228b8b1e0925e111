// The run frame of the fibre programs: the nucleosome positions file, the
// derived sizes of a fibre, the iteration argument and the output tree.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "mc/model/sequence.hpp"

namespace mc {

/// Steps and base pairs of one nucleosome core.
inline constexpr int kCoreSteps = 146;
inline constexpr int kCoreBasePairs = 147;

/// The sub-directories that must exist under an output root.
inline constexpr std::array<const char*, 8> kOutputDirs{
    "output_tables_helpar", "output_cart", "output_triad", "output_nucl",
    "output_dnaflex",       "output_pos",  "output_acc",   "output_velmora"};

/// Number of nucleosome positions in the file: the numbers it actually
/// holds (blanks and line ends around them do not count). When the file
/// cannot be opened prints "file not found" on standard output and throws
/// InputError; a file without numbers is an InputError too.
int get_num_nucl(const std::string& path);

/// Reads `count` positions, each a whole number (20, also written 20.0 or
/// 2e1; 20.7 is refused); with `echo` prints "%d %d\n" (index, value) for
/// each as it is read. Throws InputError naming the file and the offending
/// token when one does not parse or is not whole.
std::vector<int> get_nucl_pos(int count, const std::string& path, bool echo);

/// Checks positions against a linker of n_link steps: strictly increasing,
/// each at least 2 and at most n_link - 1. Throws InputError naming the file
/// and the offending value.
void check_nucl_pos(const std::vector<int>& positions, int n_link, const std::string& path);

/// Sizes of a fibre, fixed for a run.
struct FibreSizes {
    int no_nucl = 0;     ///< number of nucleosome cores N
    int len_seq = 0;     ///< row capacity of the linker tables
    int n_link = 0;      ///< steps of the linker sequence
    int itot_mc = 0;     ///< flexible steps, n_link + N
    int len_all = 0;     ///< fibre steps, itot_mc + 146 N (len_all + 1 base pairs)
    int red_bp_all = 0;  ///< reduced beads, one every bead_stride (7) base pairs
    int red_ph = 0;      ///< reduced phosphate beads, one every 2 bead_stride phosphates
};

/// The derived sizes: one reduced bead every `bead_stride` base pairs and
/// one reduced phosphate bead every 2 bead_stride phosphates, counted by
/// floating-point division and truncation.
FibreSizes fibre_sizes(int no_nucl, const SequenceSize& sequence, int bead_stride);

/// The largest number of thousands of iterations of a run: 10^15
/// iterations, whose counts every table holds exactly (as doubles too).
inline constexpr std::int64_t kMaxThousands = 1000000000000;

/// The iteration argument: a whole number of thousands of iterations, from
/// 0 to kMaxThousands. Throws mc::Error naming the argument otherwise.
std::int64_t parse_thousands(const std::string& text);

/// The sub-directories of kOutputDirs missing under `root`.
std::vector<std::string> missing_output_dirs(const std::string& root);

/// Throws mc::Error listing every missing sub-directory of the output tree.
void check_output_tree(const std::string& root);

}  // namespace mc
