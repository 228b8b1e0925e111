/*
 * Turns step parameters into a model, either from tables handed over by the caller or from an
 * exact file. VOLK_build is the path without questions: step_VOLK checks and converts the caller's
 * tables, the mean twist gives the orientation selector, set_bppar fills the base-pair table, and
 * atomic_VOLK writes the result under a name made from the variation number. The conversion must
 * come first, because it sets num and the letters that the later calls use.
 */
#include "structure/rebuild/rebuild_local.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "structure/dialogue/console.hpp"
#include "structure/geometry/geometry.hpp"
#include "structure/rebuild/helix_model.hpp"
#include "structure/numerics/limits.hpp"
#include "structure/io/parameter_files.hpp"
#include "structure/numerics/vecmat.hpp"

namespace structure {

namespace {

// The first word of a text line (blanks before it skipped).
std::string first_word(const char* line) {
    while (*line != '\0' && std::isspace(static_cast<unsigned char>(*line))) ++line;
    const char* end = line;
    while (*end != '\0' && !std::isspace(static_cast<unsigned char>(*end))) ++end;
    // A blank line gives an empty string, which the length test in step_VOLK then rejects.
    return std::string(line, end);
}

char upper_char(char c) {
    // The detour through unsigned char is needed because toupper is undefined for negative char
    // values other than EOF.
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

}  // namespace

void step_VOLK(long& num, CMatrix& strands, DMatrix& step_par, long n,
               const mc::DoubleTable& helpars, const mc::CharTable& lines) {
    if (n < 1) nrerror("step_VOLK: a chain needs at least one step");
    num = n + 1;
    // Letters occupy columns 0 to num - 1 and the terminator column num, so num may equal col_hi
    // but not exceed it.
    const long capacity = std::min({kMaxBasePairs, strands.col_hi(), step_par.row_hi()});
    if (num > capacity)
        nrerror("step_VOLK: " + std::to_string(num) + " base pairs exceed the limit of " +
                std::to_string(capacity));
    // The highest line read is n + 3 and lines count from 0, hence at least n + 4 rows.
    if (helpars.rows() < 6 || helpars.cols() < n || lines.rows() < n + 4)
        nrerror("step_VOLK: the parameter or line table is smaller than " + std::to_string(n) +
                " steps");

    // The letters of every pair from the first word of its line.
    for (long k = 1; k <= num; ++k) {
        const long line = (k < num) ? k + 1 : n + 3;
        const std::string word = first_word(lines[static_cast<int>(line)]);
        if (word.size() < 3)
            nrerror("step_VOLK: line " + std::to_string(line) + " does not begin with a pair X-Y");
        strands[1][k - 1] = upper_char(word[0]);
        strands[2][k - 1] = upper_char(word[2]);
    }
    strands[1][num] = '\0';
    strands[2][num] = '\0';

    // Row 1 has no preceding step; row k is the step before pair k.
    for (long j = 1; j <= 6; ++j) step_par[1][j] = 0.0;
    // Pair 2 takes column 0 and pair num takes column n - 1, so each of the n steps is used once.
    for (long k = 2; k <= num; ++k)
        for (long j = 1; j <= 6; ++j)
            step_par[k][j] = helpars[static_cast<int>(j - 1)][static_cast<int>(k - 2)];
}

void exact_VOLK(long& num, CMatrix& strands, DMatrix& bppar, DMatrix& step_par) {
    std::printf("Name of the local VOLK parameter data file: ");
    std::fflush(stdout);
    const std::string path = read_stdin_str();
    read_pair_parameters(path, num, strands, bppar, &step_par);
}

void atomic_VOLK(long num, const CMatrix& strands, const DMatrix& bppar, const DMatrix& step_par,
                 long xdir, const std::string& outpath, PairConvention convention) {
    // The base set is fixed here, so no question interrupts an unattended run.
    const std::string prefix = velmora_path("/BaseGeo/NDB96_");
    write_atomic_model(num, strands, bppar, local_frames(num, step_par), xdir, prefix, outpath,
                       convention);
}

void block_VOLK(long num, const DMatrix& step_par, long, const std::string& outpath) {
    write_block_model(local_frames(num, step_par), outpath);
}

std::string volk_structure_path(const std::string& root, int variation) {
    char name[32];
    // The number is padded to six digits: variation 42 gives "structure_000042.pdb".
    std::snprintf(name, sizeof name, "structure_%.6d.pdb", variation);
    return root + "/output_velmora/" + name;
}

void VOLK_build(int n, const mc::CharTable&, const mc::DoubleTable& helpars, int variation,
                const mc::CharTable& lines, const std::string& root) {
    // Tables for the n + 1 pairs, filled from the caller's parameters.
    const long pairs = std::max(n + 1, 1);
    CMatrix strands = strand_strings();
    // The lower limit of one row keeps the table ranges valid for a negative n, so that step_VOLK
    // gets to report it.
    DMatrix bppar(1, pairs, 1, 6), step_par(1, pairs, 1, 6);
    long num = 0;
    step_VOLK(num, strands, step_par, n, helpars, lines);

    // Orientation selector from the mean twist.
    DVector mean(1, 6);
    mean_dmatrix(mean, step_par, num, 6);
    const long xdir = get_xdir(mean[6]);

    set_bppar(bppar, num, strands);
    atomic_VOLK(num, strands, bppar, step_par, xdir, volk_structure_path(root, variation));
}

}  // namespace structure
