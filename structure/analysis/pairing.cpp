#include "structure/analysis/pairing.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "structure/analysis/common.hpp"
#include "structure/geometry/geometry.hpp"

namespace structure {

namespace {

// Two Watson-Crick edge atoms farther apart than this do not pair.
constexpr double kPairingDistance = 5.0;
// The neighbours along the other strand a partner is compared with.
constexpr long kNeighbours = 3;

// strchr also matches the terminating zero of its string, so a zero letter has to be ruled out
// separately.
bool is_known_letter(char letter) {
    return std::strchr("ACGTU", letter) != nullptr && letter != '\0';
}

// The order of the two letters does not matter. A wobble pair such as G-U is not counted as
// complementary.
bool complementary(char a, char b) {
    auto pair = [&](char x, char y) { return (a == x && b == y) || (a == y && b == x); };
    return pair('A', 'T') || pair('A', 'U') || pair('G', 'C');
}

// The number of atoms of residue r named `name`.
long count_atoms(const Run& r, const CMatrix& names, const char* name) {
    long n = 0;
    for (long i = r.first; i <= r.last; ++i)
        if (std::strcmp(names[i].data(), name) == 0) ++n;
    return n;
}

// Strand and pair follow from the position in the file, not from a chain letter: with N = 10,
// index 17 is strand II, pair 20 - 17 + 1 = 4.
std::string residue_label(const Run& r, const CVector& res_name, const LVector& res_num,
                          long index, long num_bp) {
    const bool one = index <= num_bp;
    const long pair = one ? index : 2 * num_bp - index + 1;
    return "residue " + std::string(1, res_name[r.first]) + " " + std::to_string(res_num[r.first]) +
           " of strand " + (one ? "I" : "II") + " (base pair " + std::to_string(pair) + ")";
}

std::string trimmed(const char* name) {
    std::string s(name);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace

bool is_purine_letter(char letter) {
    return letter == 'A' || letter == 'G';
}

// Works in file order and reports the first fault through nrerror, naming the file, residue and
// pair. The test for at least two pairs comes last, so a faulty residue is reported before it.
void check_residue_atoms(const CMatrix& names, const CVector& res_name, const LVector& res_num,
                         long num, long num_bp, const std::string& path) {
    static const char* const kRing[] = {"N1 ", "C2 ", "N3 ", "C4 ", "C5 ", "C6 "};
    static const char* const kPurine[] = {"N9 ", "C8 "};
    static const char* const kBackbone[] = {"C1'", "C2'", "C3'", "C4'", "O4'",
                                            "O5'", "C5'", "O3'"};
    const std::vector<Run> residues = residue_runs(res_name, res_num, num);
    for (std::size_t r = 0; r < residues.size(); ++r) {
        const Run& run = residues[r];
        const long index = static_cast<long>(r) + 1;
        const char letter = res_name[run.first];
        const std::string where = path + ": " + residue_label(run, res_name, res_num, index, num_bp);
        if (!is_known_letter(letter))
            nrerror(where + " is not a base the analysis knows (A, C, G, T or U expected)");
        // Exactly one atom of the name must be present. A duplicate is refused like a gap, because
        // the index lists of the analysis hold one atom of each kind per residue.
        auto require = [&](const char* name) {
            const long n = count_atoms(run, names, name);
            if (n == 0) nrerror(where + " has no atom " + trimmed(name));
            if (n > 1)
                nrerror(where + " has " + std::to_string(n) + " atoms named " + trimmed(name));
        };
        for (const char* a : kRing) require(a);
        if (is_purine_letter(letter))
            for (const char* a : kPurine) require(a);
        for (const char* a : kBackbone) require(a);
        const bool strand_start = index == 1 || index == num_bp + 1;
        // The first residue of each strand (1 and 11 when N = 10) may lack its P atom; every other
        // residue needs one.
        if (!strand_start) require("P  ");
        // Reached with an effect only for a strand's first residue that holds several P atoms;
        // require then stops with its message about duplicates.
        if (count_atoms(run, names, "P  ") > 1) require("P  ");

        // The base atoms of a residue follow one another.
        long last_base = 0;
        for (long i = run.first; i <= run.last; ++i) {
            if (!is_base_atom(names[i].data())) continue;
            // Base atoms must have consecutive numbers: if atoms 12 and 14 are base atoms and 13
            // is not, the loop stops at 14 and the message names 13 as the atom before it.
            if (last_base != 0 && last_base != i - 1)
                nrerror(where + ": its base atoms are not listed together (" +
                        trimmed(names[i].data()) + " follows " + trimmed(names[i - 1].data()) +
                        ")");
            last_base = i;
        }
    }
    if (num_bp < 2)
        nrerror(path + ": " + std::to_string(num_bp) +
                " base pair; a double helix needs at least two to define its axis");
}

// Judges each pair by its letters and by the distance between its edge atoms. It returns without a
// message when the atoms do not form 2N residues, since partners can't be assigned then.
void check_pairing(const CMatrix& names, const CVector& res_name, const LVector& res_num,
                   const DMatrix& xyz, long num, long num_bp, const std::string& path) {
    const std::vector<Run> residues = residue_runs(res_name, res_num, num);
    if (static_cast<long>(residues.size()) != 2 * num_bp || num_bp < 1) return;

    // The Watson-Crick edge atom of every residue.
    std::vector<long> edge(residues.size());
    for (std::size_t r = 0; r < residues.size(); ++r)
        edge[r] = first_atom_named(residues[r], names,
                                   is_purine_letter(res_name[residues[r].first]) ? "N1 " : "N3 ");
    // The arguments are atom numbers, as held in edge, not residue indices.
    auto distance = [&](long a, long b) {
        double s = 0.0;
        for (long k = 1; k <= 3; ++k) s += (xyz[a][k] - xyz[b][k]) * (xyz[a][k] - xyz[b][k]);
        return std::sqrt(s);
    };

    // Pair by pair: the letters, then whether the partner is the nearest one.
    std::vector<std::string> problems;
    long failed = 0;
    std::string first_failure;
    for (long k = 1; k <= num_bp; ++k) {
        const std::size_t i = static_cast<std::size_t>(k - 1);
        // Both indices count from 0 here: with N = 10, pair 3 joins residues[2] and residues[17].
        const std::size_t j = static_cast<std::size_t>(2 * num_bp - k);
        const char a = res_name[residues[i].first], b = res_name[residues[j].first];
        const double d = distance(edge[i], edge[j]);
        // Nearer the strand-I base than its neighbours along strand II, or
        // the other way round (a stretched pair may be nearer a neighbour on
        // one side); a partner farther along lies beyond the distance limit.
        bool from_one = true, from_two = true;
        for (long off = -kNeighbours; off <= kNeighbours; ++off) {
            const long two = static_cast<long>(j) + off, one = static_cast<long>(i) + off;
            if (off == 0) continue;
            // The window is cut off at the strand ends: for pair 1 of 10, j is 19, so only offsets
            // -3 to -1 stay within strand II. The comparison is strict, so a neighbour at an equal
            // distance does not displace the partner.
            if (two >= num_bp && two < 2 * num_bp &&
                distance(edge[i], edge[static_cast<std::size_t>(two)]) < d)
                from_one = false;
            if (one >= 0 && one < num_bp && distance(edge[j], edge[static_cast<std::size_t>(one)]) < d)
                from_two = false;
        }
        const bool nearest = d <= kPairingDistance && (from_one || from_two);
        const bool wc = complementary(a, b);
        if (wc && nearest) continue;
        ++failed;
        char text[200];
        std::snprintf(text, sizeof text, "base pair %ld %c-%c (residues %ld and %ld)", k, a, b,
                      res_num[residues[i].first], res_num[residues[j].first]);
        if (first_failure.empty()) first_failure = text;
        problems.push_back(std::string(text) +
                           (wc ? ": its bases do not face each other"
                               : nearest ? " is not a Watson-Crick pair"
                                         : " is not a Watson-Crick pair and its bases do not "
                                           "face each other"));
    }
    // Stops only when more than half of the pairs fail: of 10 pairs, 5 failures give warnings and
    // 6 stop the run. The warnings are held back until this is settled, so a stop is not preceded
    // by a long list.
    if (2 * failed > num_bp)
        nrerror(path + ": " + std::to_string(failed) + " of " + std::to_string(num_bp) +
                " base pairs do not pair (the first: " + first_failure +
                "); strand II must follow strand I, both 5'->3' and in register, so that the "
                "last residue of strand II pairs with the first of strand I: name the strands "
                "with --chains or change the strand order");
    // Pushes out buffered standard output first, so that the warnings on stderr appear after the
    // text printed before them.
    std::fflush(stdout);
    for (const std::string& p : problems)
        std::fprintf(stderr, "Warning: %s: %s\n", path.c_str(), p.c_str());
}

}  // namespace structure
