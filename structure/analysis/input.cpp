/*
 * Turns atom lines into the 1-based per-atom tables of the analysis, then derives residues,
 * strands and base pairs from them and prints the heading and the sequence. get_data reads the
 * file and hands its lines to get_data_lines, which parses all of them first, so that the tables
 * can be sized to the exact atom count. Residue runs come from the letters and numbers just
 * stored, and the purine flags, chain letters and pair letters come from those runs. Printing
 * comes last, so input that fails a check leaves nothing on the output stream.
 */
#include "structure/analysis/input.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "mc/base/program.hpp"
#include "structure/analysis/common.hpp"
#include "structure/analysis/pairing.hpp"
#include "structure/io/files.hpp"
#include "structure/numerics/decimal.hpp"
#include "structure/numerics/vecmat.hpp"

namespace structure {

namespace {

// One heavy atom as read from a line.
struct AtomLine {
    std::string name;
    char letter = ' ';
    long res_num = 0;
    double xyz[3] = {0.0, 0.0, 0.0};
};

// The stored form of an atom name: three characters, primes for "*", and the
// older names of O4' and the phosphate oxygens translated.
std::string stored_name(const std::string& name, const std::string& where) {
    // A longer name has to stop here, because get_data_lines copies the result with strcpy into
    // rows of four characters (indices 0 to 3), the terminator included.
    if (name.empty() || name.size() > 3)
        nrerror("Wrong atomic idenfication! (" + where + ": " + name + ")");
    std::string s = name + std::string(3 - name.size(), ' ');
    // The star is replaced before the comparisons, so O1* first becomes O1' and then O4'. The
    // padding counts as well: OL and OR match only with their trailing blank.
    if (s[2] == '*') s[2] = '\'';
    if (s == "O1'") return "O4'";
    if (s == "OL ") return "O1P";
    if (s == "OR ") return "O2P";
    return s;
}

// Reads the heavy atoms of the lines; a line without six fields stops the run.
std::vector<AtomLine> parse_atoms(const std::vector<std::string>& lines, const std::string& path) {
    std::vector<AtomLine> atoms;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string line = lines[i];
        // Upper-casing comes first so that the hydrogen test and the name comparisons also catch
        // lower-case input.
        upper(line);
        const std::vector<std::string> w = split_words(line);
        if (w.empty()) continue;
        // Hydrogens are dropped before the field check, so a hydrogen line may hold any number of
        // fields.
        if (w[0][0] == 'H') continue;
        // Skipped lines still advance i, so i + 1 is the line's true position in the input,
        // counted from 1.
        const std::string where = path + ", line " + std::to_string(i + 1);
        AtomLine a;
        // The field count is tested first because the later operands index w[1] to w[5]; the chain
        // stops at the first failure.
        if (w.size() != 6 || w[1].size() != 1 || !parse_whole(w[2], a.res_num) ||
            !parse_decimal(w[3], a.xyz[0]) || !parse_decimal(w[4], a.xyz[1]) ||
            !parse_decimal(w[5], a.xyz[2]))
            nrerror(where +
                    ": six fields expected (atom name, residue letter, whole residue number, and x, y, z as "
                    "finite decimal numbers)");
        a.name = stored_name(w[0], where);
        a.letter = w[1][0];
        atoms.push_back(a);
    }
    return atoms;
}

// Heading of the main output: title, credits, conventions, input and date.
void write_heading(std::FILE* out, const std::string& path) {
    prt_sep(out, '*', 76);
    std::fprintf(out, "%sMain output file from %s\n\n", nrptx(' ', 14).c_str(),
                 mc::producer_identity().c_str());
    std::fprintf(out, "          An analysis program for double-helical");
    std::fprintf(out, " nucleic acid structures\n");
    std::fprintf(out, "\n%sby\n\n", nrptx(' ', 37).c_str());
    std::fprintf(out, "%sThe chromatin-mc developers\n", nrptx(' ', 24).c_str());
    std::fprintf(out, "%s(double-helix structure library of chromatin-mc)\n\n",
                 nrptx(' ', 13).c_str());
    prt_sep(out, '*', 76);
    std::fprintf(out, "1. The list of the parameters given below are along the 5' to 3' \n");
    std::fprintf(out, "   direction of strand I and 3' to 5' direction of strand II\n\n");
    std::fprintf(out, "2. All torsion angles are given in the range of [-180, +180]\n\n");
    prt_sep(out, '*', 76);
    std::fprintf(out, "Name of input data file: %s\n", path.c_str());
    const std::time_t now = std::time(nullptr);
    // The text of ctime already ends in a newline, so the one in the format leaves a blank line.
    std::fprintf(out, "Date and time of this analysis: %s\n", std::ctime(&now));
}

// The base-pair sequence in blocks of 21 pairs.
void write_sequence(std::FILE* out, const CMatrix& bseq, long num_bp) {
    // With 25 pairs the blocks cover 1 to 21 and 22 to 25, the last one cut short by std::min.
    // Each pair takes three columns after the 11 filled by the strand label, which keeps numbers,
    // letters and bars aligned.
    for (long start = 1; start <= num_bp; start += 21) {
        const long end = std::min(start + 20, num_bp);
        put_repeat(out, ' ', 11);
        for (long k = start; k <= end; ++k) std::fprintf(out, "%3ld", k);
        std::fprintf(out, "\nStrand  I: ");
        for (long k = start; k <= end; ++k) std::fprintf(out, "%3c", bseq[k][1]);
        std::fprintf(out, "\n");
        put_repeat(out, ' ', 11);
        for (long k = start; k <= end; ++k) std::fprintf(out, "%3c", '|');
        std::fprintf(out, "\nStrand II: ");
        for (long k = start; k <= end; ++k) std::fprintf(out, "%3c", bseq[k][2]);
        std::fprintf(out, "\n\n");
    }
}

}  // namespace

std::vector<std::string> read_text_lines(const std::string& path) {
    File fp = open_file(path, "r");
    std::vector<std::string> lines;
    for (std::string line; read_line(fp.get(), line, path);) lines.push_back(line);
    return lines;
}

void get_data(LVector& ry, CMatrix& names, CMatrix& bseq, DMatrix& xyz, CVector& res_name,
              CVector& chain, LVector& res_num, long& num, long& num_bp, const std::string& path,
              std::FILE* out) {
    get_data_lines(ry, names, bseq, xyz, res_name, chain, res_num, num, num_bp,
                   read_text_lines(path), path, out);
}

void get_data_lines(LVector& ry, CMatrix& names, CMatrix& bseq, DMatrix& xyz, CVector& res_name,
                    CVector& chain, LVector& res_num, long& num, long& num_bp,
                    const std::vector<std::string>& lines, const std::string& path,
                    std::FILE* out) {
    // Per-atom tables in file order.
    const std::vector<AtomLine> atoms = parse_atoms(lines, path);
    num = static_cast<long>(atoms.size());
    // Input with nothing but blank lines and hydrogens also counts as empty, and it stops before
    // any table is allocated.
    if (num == 0) nrerror("Empty input file! (" + path + ")");
    names = CMatrix(1, num, 0, 3);
    xyz = DMatrix(1, num, 1, 3);
    res_name = CVector(1, num);
    chain = CVector(1, num);
    res_num = LVector(1, num);
    ry = LVector(1, num);
    for (long i = 1; i <= num; ++i) {
        const AtomLine& a = atoms[static_cast<std::size_t>(i - 1)];
        std::strcpy(names[i].data(), a.name.c_str());
        res_name[i] = a.letter;
        res_num[i] = a.res_num;
        for (long k = 1; k <= 3; ++k) xyz[i][k] = a.xyz[k - 1];
    }

    // Residues; every atom must belong to one, and there must be an even number.
    const std::vector<Run> residues = residue_runs(res_name, res_num, num);
    // The last atom number that belongs to a run so far. Runs must follow one another without a
    // gap: if one ends at atom 20 and the next begins at 22, atom 21 lies in none, and the message
    // names it.
    long covered = 0;
    for (const Run& r : residues) {
        if (r.first != covered + 1) {
            const long i = covered + 1;
            nrerror("Residue " + std::to_string(res_num[i]) + " " + res_name[i] + " of " + path +
                    " holds a single atom (" + names[i].data() + ")");
        }
        covered = r.last;
    }
    // The loop notices a gap only when another run follows it, so an atom after the last run, or a
    // table without any runs, is caught here.
    if (covered != num)
        nrerror("Residue " + std::to_string(res_num[num]) + " " + res_name[num] + " of " + path +
                " holds a single atom (" + names[num].data() + ")");
    const long num_res = static_cast<long>(residues.size());
    // The strands are told apart by residue count alone, the first half being strand I, so the
    // input must list two strands of equal length one after the other.
    if (num_res % 2 != 0)
        nrerror("The two strands are not of equal length! (" + path + ": " +
                std::to_string(num_res) + " residues)");
    num_bp = num_res / 2;

    // Purine flags by the residue letter, chain letters by strand.
    for (const Run& r : residues)
        for (long i = r.first; i <= r.last; ++i) ry[i] = is_purine_letter(res_name[r.first]) ? 1 : 0;
    // The vector counts from 0, so element num_bp is residue N + 1, the first of strand II. It
    // exists because the checks above leave at least two residues.
    const long strand2_start = residues[static_cast<std::size_t>(num_bp)].first;
    for (long i = 1; i <= num; ++i) chain[i] = (i < strand2_start) ? 'A' : 'B';

    // Base-pair sequence: residue k with residue 2N - k + 1.
    bseq = CMatrix(1, num_bp, 1, 2);
    // The strands run in opposite directions, so strand II is read backwards: with 12 pairs, pair
    // 1 joins residues 1 and 24 (elements 0 and 23) and pair 12 joins residues 12 and 13.
    for (long k = 1; k <= num_bp; ++k) {
        bseq[k][1] = res_name[residues[static_cast<std::size_t>(k - 1)].first];
        bseq[k][2] = res_name[residues[static_cast<std::size_t>(2 * num_bp - k)].first];
    }

    // Heading of the main output.
    write_heading(out, path);
    std::fprintf(out, "\nNo. of heavy atoms: %4ld\n", num);
    std::fprintf(out, "No. of base-pairs:  %4ld\n", num_bp);
    std::fprintf(out, "\nBase pair sequence: \n");
    write_sequence(out, bseq, num_bp);
}

}  // namespace structure
