/*
 * Decides for each step and strand whether the backbone link is broken, and reports the result.
 * find_chain_breaks splits the atoms into residues, fills the per-strand flags that the
 * ChainBreaks queries read, and keeps the details of each break for the messages. It refuses a
 * structure without any usable step before it writes a warning.
 */
#include "structure/analysis/breaks.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "structure/analysis/common.hpp"

namespace structure {

namespace {

double distance(const DMatrix& xyz, long a, long b) {
    double s = 0.0;
    for (long k = 1; k <= 3; ++k) s += (xyz[a][k] - xyz[b][k]) * (xyz[a][k] - xyz[b][k]);
    return std::sqrt(s);
}

// The O3'-P distance of residue b to its 5' neighbour a: from b's P atom to
// the O3' of a or, where O3' atoms are numbered with the following residue,
// to the O3' listed with b; infinite when an atom is missing.
double link_distance(const Run& a, const Run& b, const CMatrix& names, const DMatrix& xyz) {
    const long p = first_atom_named(b, names, "P  ");
    double d = INFINITY;
    // Without a P atom the distance stays infinite, as it does when neither residue has an O3', so
    // the residue numbering alone then decides whether the link is broken.
    if (p == 0) return d;
    for (const Run* r : {&a, &b})
        if (const long o3 = first_atom_named(*r, names, "O3'"); o3 != 0)
            d = std::min(d, distance(xyz, o3, p));
    return d;
}

// "strand I (chain A) breaks between residues 4 and 6 (O3'-P 7.12 A)".
struct Break {
    std::string strand;
    long from = 0, to = 0;
    double d = 0.0;
    std::string text(bool with_verb = true) const {
        char t[200];
        std::snprintf(t, sizeof t, "%s%s between residues %ld and %ld (O3'-P %.2f A)",
                      strand.c_str(), with_verb ? " breaks" : "", from, to, d);
        return t;
    }
};

}  // namespace

bool ChainBreaks::link_broken(int strand, long k) const {
    const std::vector<char>& b = broken[strand];
    // The range check makes a default-constructed ChainBreaks, whose vectors are empty, answer
    // that nothing is broken; step 0 and steps from N on answer the same.
    return k >= 1 && k < static_cast<long>(b.size()) && b[static_cast<std::size_t>(k)] != 0;
}

bool ChainBreaks::step_left_out(long k) const {
    return link_broken(0, k) && link_broken(1, k);
}

bool ChainBreaks::any_step_left_out() const {
    for (long k = 1; k < num_bp; ++k)
        if (step_left_out(k)) return true;
    return false;
}

ChainBreaks find_chain_breaks(const CMatrix& names, const CVector& res_name, const LVector& res_num,
                              const DMatrix& xyz, long num, long num_bp, const std::string& path,
                              const std::string strand_labels[2]) {
    ChainBreaks breaks;
    const std::vector<Run> residues = residue_runs(res_name, res_num, num);
    // A residue count other than 2N would make the strand indexing below meaningless, so the
    // result is left empty and reports no breaks.
    if (static_cast<long>(residues.size()) != 2 * num_bp || num_bp < 2) return breaks;
    breaks.num_bp = num_bp;

    // The link of every step on each strand: residues (1-based) k, k + 1 on
    // strand I and 2N - k, 2N - k + 1 on strand II.
    std::vector<Break> found[2];
    for (int s = 0; s < 2; ++s) {
        // N entries make the flags indexable by step number 1..N-1; entry 0 stays unused.
        breaks.broken[s].assign(static_cast<std::size_t>(num_bp), 0);
        found[s].resize(static_cast<std::size_t>(num_bp));
    }
    for (long k = 1; k < num_bp; ++k)
        for (int s = 0; s < 2; ++s) {
            // Strand II runs against the pair order: with N = 10, step 3 joins residues 17 and 18,
            // which belong to pairs 4 and 3.
            const long a = (s == 0) ? k : 2 * num_bp - k, b = a + 1;
            const Run& ra = residues[static_cast<std::size_t>(a - 1)];
            const Run& rb = residues[static_cast<std::size_t>(b - 1)];
            const long gap = res_num[rb.first] - res_num[ra.first];
            const double d = link_distance(ra, rb, names, xyz);
            // A break needs both signs. Numbers 4 and 6 with 7.12 A between the atoms break the
            // link; 4 and 6 at 1.6 A, or 4 and 5 at 7.12 A, do not. A gap of -1 covers strands
            // numbered downwards.
            if (gap == 1 || gap == -1 || d <= kLinkDistance) continue;
            breaks.broken[s][static_cast<std::size_t>(k)] = 1;
            found[s][static_cast<std::size_t>(k)] = {strand_labels[s], res_num[ra.first],
                                                     res_num[rb.first], d};
        }

    // One warning per broken step, unless no step is left.
    long left_out = 0;
    for (long k = 1; k < num_bp; ++k) left_out += breaks.step_left_out(k) ? 1 : 0;
    // With every step left out, step 1 is broken on both strands, so both entries quoted in the
    // message are filled.
    if (left_out == num_bp - 1)
        nrerror(path + ": no two base pairs are neighbours: both strands break at every step (" +
                found[0][1].text() + " and " + found[1][1].text(false) +
                "); the helix cannot be measured");
    // Pushes out buffered standard output first, so that the warnings follow it when both streams
    // go to the same place.
    std::fflush(stdout);
    for (long k = 1; k < num_bp; ++k) {
        const Break& one = found[0][static_cast<std::size_t>(k)];
        const Break& two = found[1][static_cast<std::size_t>(k)];
        char pairs[120];
        // Residue indices count from 0 here: pair k is k - 1 with 2N - k, and pair k + 1 is k with
        // 2N - k - 1. For N = 10 and k = 3 that is 2 with 17 and 3 with 16.
        std::snprintf(pairs, sizeof pairs, "base pairs %ld %c-%c and %ld %c-%c", k,
                      res_name[residues[static_cast<std::size_t>(k - 1)].first],
                      res_name[residues[static_cast<std::size_t>(2 * num_bp - k)].first], k + 1,
                      res_name[residues[static_cast<std::size_t>(k)].first],
                      res_name[residues[static_cast<std::size_t>(2 * num_bp - k - 1)].first]);
        if (breaks.step_left_out(k)) {
            std::fprintf(stderr,
                         "Warning: %s: %s are not neighbours: %s and %s; step %ld is left out "
                         "of the step tables\n",
                         path.c_str(), pairs, one.text().c_str(), two.text(false).c_str(), k);
        } else if (breaks.link_broken(0, k) || breaks.link_broken(1, k)) {
            // Exactly one strand is broken in this branch, so s names the broken one and 1 - s the
            // one that still links the pairs.
            const int s = breaks.link_broken(0, k) ? 0 : 1;
            std::fprintf(stderr,
                         "Warning: %s: %s; %s links %s, so step %ld is kept and only the "
                         "backbone values across the break are left out\n",
                         path.c_str(), (s == 0 ? one : two).text().c_str(),
                         strand_labels[1 - s].c_str(), pairs, k);
        }
    }
    return breaks;
}

}  // namespace structure
