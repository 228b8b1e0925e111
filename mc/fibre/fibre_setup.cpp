/*
 * Turns the positions file and the run arguments into checked values before a run begins. The
 * positions file is read in two passes, each opening it afresh: get_num_nucl counts the numbers,
 * then get_nucl_pos reads that many as whole numbers. check_nucl_pos needs the linker's step count
 * as well, so it is a separate step. The remaining functions derive the fibre's sizes, parse the
 * iteration argument and look for the output directories; bad input ends in an exception that says
 * what was expected.
 */
#include "mc/fibre/fibre_setup.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string_view>

#include "mc/base/errors.hpp"
#include "mc/base/parse.hpp"

namespace mc {

namespace {

// The positions file opened for reading; a missing file is announced first.
TokenReader open_positions(const std::string& path) {
    // Only looked at: opening a FIFO would block before the reader refuses it.
    struct stat st {};
    // This test only decides whether the message is printed; the TokenReader below still does the
    // opening and reports the failure. The flush puts the message out before an exception can
    // leave the function.
    if (::stat(path.c_str(), &st) != 0) {
        std::printf("file not found\n");
        std::fflush(stdout);
    }
    return TokenReader(path);
}

}  // namespace

int get_num_nucl(const std::string& path) {
    TokenReader in = open_positions(path);
    const long long count = in.count_remaining();
    if (count == 0) {
        throw InputError(path, 0, "at least one nucleosome position", "no numbers");
    }
    return static_cast<int>(count);
}

std::vector<int> get_nucl_pos(int count, const std::string& path, bool echo) {
    TokenReader in = open_positions(path);
    std::vector<int> positions;
    positions.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const std::string which = "nucleosome position " + std::to_string(i + 1);
        const std::string_view token = in.word(which);
        const std::optional<double> number = parse_double(token);
        if (!number) throw InputError(path, in.line(), which, quote(token));
        const double value = *number;
        // Compares the value and not its spelling, so 2e1 passes as 20 while 20.7 differs from its
        // truncation, 20. A NaN would be refused too, being unequal to itself.
        if (value != std::trunc(value)) {
            throw InputError(path, in.line(), which + " as a whole number", quote(token));
        }
        // Must precede the cast, because converting a double outside the range of int is
        // undefined. An infinity equals its own truncation and so is caught only here.
        if (std::fabs(value) > std::numeric_limits<int>::max()) {
            throw InputError(path, in.line(), "a nucleosome position that fits the linker",
                             std::to_string(value));
        }
        positions.push_back(static_cast<int>(value));
        if (echo) std::printf("%d %d\n", i, positions.back());
    }
    return positions;
}

// With 100 linker steps the positions may run from 2 to 99. Comparing each with its predecessor is
// enough to make the whole list strictly increasing, which also rules out duplicates. An empty
// list passes.
void check_nucl_pos(const std::vector<int>& positions, int n_link, const std::string& path) {
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const int p = positions[i];
        const std::string which = "position " + std::to_string(i + 1);
        if (p < 2 || p > n_link - 1) {
            throw InputError(path, 0,
                             which + " between 2 and " + std::to_string(n_link - 1) +
                                 " (the linker has " + std::to_string(n_link) + " steps)",
                             std::to_string(p));
        }
        if (i > 0 && p <= positions[i - 1]) {
            throw InputError(path, 0,
                             which + " above the one before it (" +
                                 std::to_string(positions[i - 1]) + ")",
                             std::to_string(p));
        }
    }
}

// Each size builds on the ones before it, so the order of the assignments matters. For 2 cores,
// 100 linker steps and a stride of 7, itot_mc is 102 and len_all is 102 + 292 = 394. Then 394 / 7
// and 788 / 14 are both about 56.3 and truncate to 56 beads. The stride must be positive.
FibreSizes fibre_sizes(int no_nucl, const SequenceSize& sequence, int bead_stride) {
    FibreSizes s;
    s.no_nucl = no_nucl;
    s.len_seq = sequence.len_seq;
    s.n_link = sequence.steps;
    s.itot_mc = no_nucl + s.n_link;
    s.len_all = s.itot_mc + kCoreSteps * no_nucl;
    s.red_bp_all = static_cast<int>(s.len_all / static_cast<double>(bead_stride));
    s.red_ph = static_cast<int>(2 * s.len_all / static_cast<double>(2 * bead_stride));
    return s;
}

std::int64_t parse_thousands(const std::string& text) {
    const auto value = parse_integer(text);
    if (!value || *value < 0 || *value > kMaxThousands) {
        throw Error("argument 3: expected a whole number of thousands of iterations from 0 to " +
                    std::to_string(kMaxThousands) + " but found " + quote(text));
    }
    return *value;
}

std::vector<std::string> missing_output_dirs(const std::string& root) {
    std::vector<std::string> missing;
    for (const char* dir : kOutputDirs) {
        std::error_code ec;
        // The error_code overload does not throw: a path that cannot be examined counts as
        // missing, as does a plain file of that name.
        if (!std::filesystem::is_directory(std::filesystem::path(root) / dir, ec)) {
            missing.emplace_back(dir);
        }
    }
    return missing;
}

void check_output_tree(const std::string& root) {
    const std::vector<std::string> missing = missing_output_dirs(root);
    if (missing.empty()) return;
    std::string list;
    for (const auto& m : missing) list += (list.empty() ? "" : ", ") + m;
    throw Error(root + ": the output directory lacks the sub-directories " + list +
                " (fibreprep creates the output tree)");
}

}  // namespace mc
