/*
 * Reads a one-line DNA sequence, checks it, and derives from it the table sizes and the name of
 * each step. Both the size count and the naming go through read_sequence, so they accept the same
 * text and differ only in the least number of bases they ask for. A sequence of N bases has N - 1
 * steps, and the names are written into a table that the caller supplies and that must be large
 * enough.
 */
#include "mc/model/sequence.hpp"

#include <cstdio>
#include <string_view>

#include "mc/base/errors.hpp"
#include "mc/base/parse.hpp"

namespace mc {

namespace {

bool is_base(char c) { return c == 'A' || c == 'C' || c == 'G' || c == 'T'; }

// Strips spaces and tabs at the end only, so a blank before the sequence is reported as a wrong
// letter.
std::string_view trim_right(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The slot table must hold `count` names of up to `length` letters.
void check_capacity(const CharTable& names, int count, int length, const std::string& path) {
    // The extra column is for the terminator that put_name writes after the letters.
    if (names.rows() < count || names.cols() < length + 1) {
        throw Error(path + ": the step-name table holds " + std::to_string(names.rows()) +
                    " names, the sequence needs " + std::to_string(count));
    }
}

// Does no bounds check of its own, so check_capacity has to run first.
void put_name(CharTable& names, int i, std::string_view letters) {
    char* slot = names[i];
    std::size_t n = 0;
    for (; n < letters.size(); ++n) slot[n] = letters[n];
    slot[n] = '\0';
}

}  // namespace

std::string read_sequence(const std::string& path, int min_bases) {
    const std::vector<std::string> lines = split_lines(read_text_file(path));

    // Find the one line of text; empty lines around it are ignored.
    int found = -1;
    // Goes on after the first line of text so that a second one is found and refused. Line numbers
    // in the errors count from 1, hence the i + 1.
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
        if (trim_right(lines[i]).empty()) continue;
        if (found >= 0) {
            throw InputError(path, i + 1, "the sequence on a single line",
                             "a further line of text, " + quote(lines[i]));
        }
        found = i;
    }
    if (found < 0) throw InputError(path, 0, "a line of bases A, C, G, T", "no sequence");

    const std::string_view sequence = trim_right(lines[found]);
    for (std::size_t k = 0; k < sequence.size(); ++k) {
        if (!is_base(sequence[k])) {
            throw InputError(path, found + 1, "only the bases A, C, G, T",
                             quote(sequence.substr(k, 1)) + " at position " + std::to_string(k + 1));
        }
    }
    if (static_cast<int>(sequence.size()) < min_bases) {
        throw InputError(path, found + 1, "a sequence of at least " + std::to_string(min_bases) +
                         " bases", std::to_string(sequence.size()));
    }
    return std::string(sequence);
}

SequenceSize get_seq_len(const std::string& path) {
    const int n = static_cast<int>(read_sequence(path, 2).size());
    // A sequence of 8 bases gives a capacity of 14 rows and 7 steps.
    return {n + 6, n - 1};
}

void order(const std::array<std::string, kStepParams>& names, ParameterOrder& indices) {
    for (int p = 0; p < kStepParams; ++p) {
        for (int q = 0; q < kStepParams; ++q) {
            // The left side is a std::string, so this compares the letters and not the pointers.
            if (names[p] == kParameterNames[q]) indices[p] = q;
        }
    }
}

int readsq_tetra_di(CharTable& names, const std::string& path, const ModelVariant& variant) {
    // Three bases are the minimum because each end name takes three letters of the sequence.
    const std::string seq = read_sequence(path, 3);
    const int n = static_cast<int>(seq.size());
    const int count = n - 1;
    check_capacity(names, count, 4, path);

    // The end steps carry a C in place of their missing outer flank.
    put_name(names, 0, "C" + seq.substr(0, 3));
    // Step k joins bases k and k + 1, and its name adds one neighbour on either side. For ACGT the
    // names are CACG, ACGT and CGTC; with three bases this loop does not run and only the end
    // names remain.
    for (int k = 1; k <= n - 3; ++k) put_name(names, k, std::string_view(seq).substr(k - 1, 4));
    // The joined string is a temporary that lives until the call returns, which is enough because
    // put_name copies the letters.
    put_name(names, n - 2, seq.substr(n - 3, 3) + "C");

    if (variant.trace) {
        for (int k = 0; k < count; ++k) std::printf("%s\n", names[k]);
        std::printf("%s\n", names[count - 1]);
    }
    return count;
}

}  // namespace mc
