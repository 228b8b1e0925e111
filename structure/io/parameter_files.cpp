/*
 * Reads and writes text tables that give six numbers per base pair, with one or two tables to a
 * file. Reading takes the count and the column header as lines, then goes on word by word, so line
 * breaks inside the pair data don't matter. The count is checked against the smallest table before
 * any row is filled, and a bad value stops the run through nrerror. Writing produces one table in
 * the same layout.
 */
#include "structure/io/parameter_files.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "structure/io/files.hpp"
#include "structure/numerics/decimal.hpp"
#include "structure/numerics/limits.hpp"

namespace structure {

namespace {

// The number of base pairs on the first line; it must fit every table.
long read_count(std::FILE* fp, const std::string& path, long capacity) {
    std::string line;
    if (!read_line(fp, line, path)) nrerror("File " + path + " is empty");
    char* end = nullptr;
    const long num = std::strtol(line.c_str(), &end, 10);
    // Text after the number is ignored, as in "12 base-pairs". An unchanged end pointer means no
    // digits were found, and an overflowing number comes back as the largest long, which fails the
    // capacity test.
    if (end == line.c_str() || num < 1 || num > capacity)
        nrerror("The first line of " + path + " must give the number of base pairs, 1 to " +
                std::to_string(capacity) + ": " + line);
    std::string header;
    // The column header is dropped unread. If it is missing, the first pair finds no word and
    // reports the error.
    read_line(fp, header, path);
    return num;
}

void read_numbers(std::FILE* fp, DRef row, long pair, const std::string& path) {
    std::string word;
    for (long j = 1; j <= 6; ++j) {
        if (!read_word(fp, word, path))
            nrerror("Base pair " + std::to_string(pair) + " of " + path +
                    ": six numbers expected for each table");
        if (!parse_decimal(word, row[j]))
            nrerror("Base pair " + std::to_string(pair) + " of " + path + ": '" + word +
                    "' is not a finite decimal number");
    }
}

}  // namespace

void read_pair_parameters(const std::string& path, long& num, CMatrix& strands, DMatrix& first,
                          DMatrix* second) {
    // The letters take columns 0 to num - 1 and the terminator column num, so a highest column of
    // num is just enough.
    long capacity = std::min({kMaxBasePairs, strands.col_hi(), first.row_hi()});
    if (second != nullptr) capacity = std::min(capacity, second->row_hi());
    File fp = open_file(path, "r");
    num = read_count(fp.get(), path, capacity);

    // Per pair: the letters, then six numbers per table.
    char word[kMaxLine + 2];
    for (long k = 1; k <= num; ++k) {
        // The scan takes up to one character more than the 511 allowed, so an overlong word is
        // noticed instead of being split in two. The buffer holds those 512 and the terminator.
        if (std::fscanf(fp.get(), "%512s", word) != 1 || std::strlen(word) < 3 ||
            std::strlen(word) > static_cast<std::size_t>(kMaxLine))
            nrerror("Base pair " + std::to_string(k) + " of " + path +
                    ": a pair such as A-T expected");
        // The character between the letters isn't examined: "a-t" and "a+t" both give A and T.
        strands[1][k - 1] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
        strands[2][k - 1] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[2])));
        read_numbers(fp.get(), first[k], k, path);
        if (second != nullptr) read_numbers(fp.get(), (*second)[k], k, path);
    }
    strands[1][num] = '\0';
    strands[2][num] = '\0';
}

void write_pair_parameters(const std::string& path, long num, const CMatrix& strands,
                           const DMatrix& par, const char* header) {
    OutputStream fp(path);
    std::fprintf(fp.get(), "%5ld base-pairs\n", num);
    // The header is written as it is, so it has to bring its own line feed.
    std::fputs(header, fp.get());
    for (long k = 1; k <= num; ++k) {
        std::fprintf(fp.get(), "%c-%c ", strands[1][k - 1], strands[2][k - 1]);
        for (long j = 1; j <= 6; ++j) std::fprintf(fp.get(), "%8.2f", par[k][j]);
        std::fputc('\n', fp.get());
    }
    close_file(fp, path);
}

}  // namespace structure
