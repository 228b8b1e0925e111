/*
 * Computes the torsions and ring angles of both strands from atom index lists and prints them as
 * fixed-width tables. main_chain first fills a flat table with the torsion of each four-atom
 * window, blanks the entries that span a broken link, and only then prints rows from it. sugar_ana
 * likewise gathers the ring geometry, phase and pucker name of every residue before printing,
 * because the averages need whole columns. Lists run along each strand in its own order, so strand
 * II is indexed backwards to print it by base pair.
 */
#include "structure/analysis/backbone.hpp"

#include <cmath>
#include <limits>
#include <vector>

#include "structure/analysis/common.hpp"
#include "structure/io/files.hpp"
#include "structure/numerics/vecmat.hpp"

namespace structure {

namespace {

// NaN marks a torsion that cannot be measured. It passes through subtraction unchanged, so epsilon
// - zeta is undefined as soon as either part is.
constexpr double kUndefined = std::numeric_limits<double>::quiet_NaN();

// Torsion of the four listed atoms list[at..at+3].
double list_torsion(const LVector& list, long at, const DMatrix& xyz) {
    DMatrix pts(1, 4, 1, 3);
    for (long j = 1; j <= 4; ++j)
        for (long k = 1; k <= 3; ++k) pts[j][k] = xyz[list[at + j - 1]][k];
    return torsion(pts);
}

// Row label "%2ld%3c " and values as "%8.2f" (or the filler).
void write_values(std::FILE* out, long k, char letter, const double* v, int count) {
    std::fprintf(out, "%2ld%3c ", k, letter);
    for (int j = 0; j < count; ++j) put_num(out, v[j], 8);
    std::fprintf(out, "\n");
}

void write_torsion_header(std::FILE* out) {
    std::fprintf(out, " base    alpha    beta   gamma   delta");
    std::fprintf(out, " epsilon    zeta   ep-ze    chi\n");
}

// The five ring torsions and bond angles of the sugar of residue k.
void ring_geometry(const LVector& sugar, long k, const DMatrix& xyz, double v[5], double ang[5]) {
    const long base = 5 * (k - 1);
    // The window of four atoms starts at ring atom j and wraps round the five-membered ring: j = 4
    // takes list entries 5, 1, 2, 3, that is C3'-C4'-O4'-C1'. The first three atoms of the same
    // window give the bond angle at its second atom, so j = 0 gives C4'-O4'-C1'.
    for (long j = 0; j < 5; ++j) {
        DMatrix pts(1, 4, 1, 3);
        for (long m = 0; m < 4; ++m)
            for (long c = 1; c <= 3; ++c) pts[m + 1][c] = xyz[sugar[base + (j + m) % 5 + 1]][c];
        v[j] = torsion(pts);
        DMatrix tri(1, 3, 1, 3);
        for (long m = 1; m <= 3; ++m)
            for (long c = 1; c <= 3; ++c) tri[m][c] = pts[m][c];
        ang[j] = val_ang(tri);
    }
}

// "ave." and "s.d." lines of the columns of a table of rows 1..n.
void write_column_stats(std::FILE* out, const DMatrix& table, long n, long cols, int width,
                        const char* end_ave, const char* end_sd) {
    DVector mean(1, cols), sd(1, cols);
    mean_dmatrix(mean, table, n, cols);
    std_dmatrix(sd, table, n, cols);
    // The label is six characters wide, like the "%2ld%3c " of the table rows, so the statistics
    // line up under their columns.
    std::fprintf(out, "  ave.");
    for (long j = 1; j <= cols; ++j) put_num(out, mean[j], width);
    std::fprintf(out, "%s  s.d.", end_ave);
    for (long j = 1; j <= cols; ++j) put_num(out, sd[j], width);
    std::fprintf(out, "%s", end_sd);
}

}  // namespace

// The signs of both atan2 arguments pick the quadrant, so with a negative v2 the cosine is
// negative too and the amplitude comes out positive. Example: v = {-22.3, 36.1, -36.1, 22.3, 0}
// gives a = 36.1 and b = -111.1, hence P = 162 and an amplitude of -36.1 / cos 162 = 38.0.
void sugar_pucker(const double v[5], double& phase, double& amplitude) {
    const double a = (v[4] + v[1]) - (v[3] + v[0]);
    const double b = 2.0 * v[2] * 1.5388417685876266;
    const double p = std::atan2(a, b);
    amplitude = v[2] / std::cos(p);
    phase = rad2deg(p);
    if (phase < 0.0) phase += 360.0;
}

const char* pucker_name(double phase) {
    static const char* const kNames[10] = {"C3'-endo", "C4'-exo ", "O4'-endo", "C1'-exo ",
                                           "C2'-endo", "C3'-exo ", "C4'-endo", "O4'-exo ",
                                           "C1'-endo", "C2'-exo "};
    // The negated comparison also catches NaN, which would otherwise reach the cast to long. Below
    // the upper limit each name covers 36 degrees: 162 / 36 = 4.5 is cut to 4, "C2'-endo".
    if (!(phase >= 0.0) || phase >= 359.995) return kNames[0];
    const long cls = static_cast<long>(phase / 36.0);
    return kNames[cls > 9 ? 0 : cls];
}

void main_chain(const LVector& backbone, long num_backbone, const LVector& chi, long num_bp,
                const DMatrix& xyz, const CMatrix& bseq, std::FILE* out,
                const ChainBreaks& breaks) {
    // Torsions of every four-atom window, six slots per residue and strand.
    const long len = num_backbone / 2;
    // Aligns windows with slots 1..6 (alpha..zeta) of each residue. With the leading P a strand
    // has 6N atoms, an even number, and its first window is beta, slot 2; without it there are 6N
    // - 1 and the first window is gamma, slot 3. Slots that no window reaches, such as alpha of
    // the first residue and epsilon and zeta of the last, stay undefined.
    const long slot_shift = (len % 2 == 0) ? 1 : 2;
    const long n6 = 6 * num_bp;
    std::vector<double> tors(static_cast<std::size_t>(2 * n6 + 1), kUndefined);
    for (long strand = 0; strand < 2; ++strand)
        for (long i = 1; i <= len - 3; ++i)
            tors[static_cast<std::size_t>(strand * n6 + i + slot_shift)] =
                list_torsion(backbone, strand * len + i, xyz);

    // Across a broken link: epsilon and zeta of the residue before it, alpha
    // of the residue after it (residue m of a strand in its own order).
    for (int strand = 0; strand < 2; ++strand)
        for (long k = 1; k < num_bp; ++k) {
            if (!breaks.link_broken(strand, k)) continue;
            const long before = (strand == 0) ? k : num_bp - k;
            const std::size_t at = static_cast<std::size_t>(strand * n6 + 6 * (before - 1));
            // Slot at + 7 is alpha of the next residue, which exists because before is at most N -
            // 1. On strand II with N = 10 and k = 3, before is 7, the residue of pair 4, and the
            // residue after the link is 8, that of pair 3.
            tors[at + 5] = tors[at + 6] = tors[at + 7] = kUndefined;
        }

    // Notes.
    prt_sep(out, '*', 76);
    std::fprintf(out, "Main chain torsion angles: \n\n");
    std::fprintf(out, "Note: alpha:   O3'-P-O5'-C5'\n");
    std::fprintf(out, "      beta:    P-O5'-C5'-C4'\n");
    std::fprintf(out, "      gamma:   O5'-C5'-C4'-C3'\n");
    std::fprintf(out, "      delta:   C5'-C4'-C3'-O3'\n");
    std::fprintf(out, "      epsilon: C4'-C3'-O3'-P\n");
    std::fprintf(out, "      zeta:    C3'-O3'-P-O5'\n\n");
    std::fprintf(out, "      chi for pyrimidines: O4'-C1'-N1-C2\n");
    std::fprintf(out, "          chi for purines: O4'-C1'-N9-C4\n\n");

    // One row per residue: six torsions, epsilon - zeta and chi.
    auto row = [&](long label, char letter, long strand, long m) {
        const std::size_t at = static_cast<std::size_t>(strand * n6 + 6 * (m - 1));
        double v[8];
        for (std::size_t j = 0; j < 6; ++j) v[j] = tors[at + j + 1];
        // epsilon - zeta, brought into [-180, 180] like the torsions themselves.
        v[6] = v[4] - v[5];
        // Two torsions can differ by up to 360, so one turn is enough: 170 - (-100) = 270 becomes
        // -90. NaN fails both tests and stays NaN.
        if (v[6] < -180.0) v[6] += 360.0;
        if (v[6] > 180.0) v[6] -= 360.0;
        // The chi list holds four atoms per residue, strand II following strand I, so residue m of
        // strand II is entry group N + m.
        v[7] = list_torsion(chi, 4 * (strand * num_bp + m - 1) + 1, xyz);
        write_values(out, label, letter, v, 8);
    };
    std::fprintf(out, "Strand I\n");
    write_torsion_header(out);
    for (long k = 1; k <= num_bp; ++k) row(k, bseq[k][1], 0, k);
    put_repeat(out, ' ', 7);
    prt_sep(out, '~', 63);
    std::fprintf(out, "\nStrand II\n");
    write_torsion_header(out);
    // Pair k holds residue N - k + 1 of strand II, while the row is still labelled k.
    for (long k = 1; k <= num_bp; ++k) row(k, bseq[k][2], 1, num_bp - k + 1);
    put_repeat(out, ' ', 7);
    prt_sep(out, '~', 63);
    std::fprintf(out, "\n");
}

void sugar_ana(const LVector& sugar, long num_bp, const DMatrix& xyz, const CMatrix& bseq,
               std::FILE* out) {
    // Ring geometry of every residue, strand II in base-pair order.
    DMatrix conf[2] = {DMatrix(1, num_bp, 1, 7), DMatrix(1, num_bp, 1, 7)};
    DMatrix angles[2] = {DMatrix(1, num_bp, 1, 5), DMatrix(1, num_bp, 1, 5)};
    std::vector<const char*> pucker[2];
    for (long strand = 0; strand < 2; ++strand)
        for (long k = 1; k <= num_bp; ++k) {
            // Strand II continues the residue count after strand I, antiparallel to it: with N =
            // 10, pair 1 takes residue 20 and pair 10 residue 11.
            const long res = (strand == 0) ? k : 2 * num_bp - k + 1;
            double v[5], ang[5], phase = 0.0, amp = 0.0;
            ring_geometry(sugar, res, xyz, v, ang);
            sugar_pucker(v, phase, amp);
            for (long j = 1; j <= 5; ++j) conf[strand][k][j] = v[j - 1];
            conf[strand][k][6] = phase;
            conf[strand][k][7] = amp;
            for (long j = 1; j <= 5; ++j) angles[strand][k][j] = ang[j - 1];
            pucker[strand].push_back(pucker_name(phase));
        }

    // Notes and the torsion tables.
    prt_sep(out, '*', 76);
    std::fprintf(out, "Sugar conformation parameters: \n\n");
    std::fprintf(out, "Note: v0: C4'-O4'-C1'-C2'\n");
    std::fprintf(out, "      v1: O4'-C1'-C2'-C3'\n");
    std::fprintf(out, "      v2: C1'-C2'-C3'-C4'\n");
    std::fprintf(out, "      v3: C2'-C3'-C4'-O4'\n");
    std::fprintf(out, "      v4: C3'-C4'-O4'-C1'\n\n");
    std::fprintf(out, "      P:  The phase angle of pseudorotation of the sugar ring\n");
    std::fprintf(out, "      tm: The amplitude of pseudorotation of the sugar ring\n\n");
    for (long strand = 0; strand < 2; ++strand) {
        std::fprintf(out, strand == 0 ? "Strand I:\n" : "Strand II:\n");
        std::fprintf(out,
                     " base      v0      v1      v2      v3      v4      P       tm   Puckering\n");
        for (long k = 1; k <= num_bp; ++k) {
            std::fprintf(out, "%2ld%3c ", k, bseq[k][strand + 1]);
            for (long j = 1; j <= 5; ++j) put_num(out, conf[strand][k][j], 8);
            put_num(out, conf[strand][k][6], 8);
            put_num(out, conf[strand][k][7], 8);
            std::fprintf(out, "%11s\n", pucker[strand][static_cast<std::size_t>(k - 1)]);
        }
        put_repeat(out, ' ', 7);
        prt_sep(out, '~', 66);
        write_column_stats(out, conf[strand], num_bp, 7, 8, "\n", "\n\n");
    }

    // Ring bond angles.
    prt_sep(out, '-', 76);
    for (long strand = 0; strand < 2; ++strand) {
        std::fprintf(out, strand == 0 ? "Sugar bond angles for strand I:\n"
                                      : "\nSugar bond angles for strand II:\n");
        std::fprintf(out, " base    C4-O4-C1  O4-C1-C2  C1-C2-C3  C2-C3-C4  C3-C4-O4\n");
        for (long k = 1; k <= num_bp; ++k) {
            std::fprintf(out, "%2ld%3c ", k, bseq[k][strand + 1]);
            for (long j = 1; j <= 5; ++j) put_num(out, angles[strand][k][j], 10);
            std::fprintf(out, "\n");
        }
        put_repeat(out, ' ', 7);
        prt_sep(out, '~', 49);
        write_column_stats(out, angles[strand], num_bp, 5, 10, "\n", strand == 0 ? "\n" : "\n\n");
    }
}

}  // namespace structure
