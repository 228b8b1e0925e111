#include "structure/analysis/grooves.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "structure/analysis/common.hpp"
#include "structure/io/files.hpp"
#include "structure/numerics/vecmat.hpp"

namespace structure {

namespace {

constexpr double kUndefined = std::numeric_limits<double>::quiet_NaN();

double distance(const DMatrix& xyz, long a, long b) {
    double d[3];
    diff3(DRef(d, 1, 3), xyz[a], xyz[b]);
    return mag_dvector(DCRef(d, 1, 3), 3);
}

// Cylindrical coordinates of one strand's atoms (rows 1..m) and the step
// values between neighbours: columns r, phi, z, d_phi, dz, dxy, dxyz, pitch.
DMatrix strand_polar(const LVector& list, long m, bool strand_one, const DMatrix& xyz) {
    DMatrix t(1, m, 1, 8);
    // Strand II is read backwards so that the rows of both strands advance the same way along the
    // helix: with m = 10, row 1 reads entry 20 and row 10 reads entry 11.
    auto atom = [&](long k) { return strand_one ? list[k] : list[2 * m - k + 1]; };
    for (long k = 1; k <= m; ++k) {
        const long a = atom(k);
        t[k][1] = std::sqrt(xyz[a][1] * xyz[a][1] + xyz[a][2] * xyz[a][2]);
        t[k][2] = rad2deg(std::atan2(xyz[a][2], xyz[a][1]));
        t[k][3] = xyz[a][3];
        // Row m has no next atom, so its step columns keep this NaN and print as filler.
        for (long j = 4; j <= 8; ++j) t[k][j] = kUndefined;
    }
    for (long k = 1; k < m; ++k) {
        // atan2 jumps at 180 degrees, so a step across the jump needs one turn added or taken:
        // from 170 to -170 the difference is -340, which becomes 20.
        double dphi = t[k + 1][2] - t[k][2];
        if (dphi < -180.0) dphi += 360.0;
        if (dphi > 180.0) dphi -= 360.0;
        double step[3];
        diff3(DRef(step, 1, 3), xyz[atom(k + 1)], xyz[atom(k)]);
        t[k][4] = dphi;
        t[k][5] = step[2];
        t[k][6] = std::sqrt(step[0] * step[0] + step[1] * step[1]);
        t[k][7] = mag_dvector(DCRef(step, 1, 3), 3);
        // The pitch is the angle between the link and the xy plane: dz = 3 over a length of 6
        // gives 30 degrees. It is negative when z falls from one row to the next.
        t[k][8] = rad2deg(std::asin(step[2] / t[k][7]));
    }
    return t;
}

// Mean or standard deviation of column j over rows 1..n but those left out
// (undefined for none).
double column_stat(const DMatrix& t, long j, long n, bool sd,
                   const std::function<bool(long)>& left_out) {
    long m = 0;
    for (long i = 1; i <= n; ++i) m += left_out(i) ? 0 : 1;
    if (m < 1) return kUndefined;
    DVector v(1, m);
    for (long i = 1, at = 0; i <= n; ++i)
        if (!left_out(i)) v[++at] = t[i][j];
    return sd ? std_dvector(v, m) : mean_dvector(v, m);
}

// The matrix d (rows and columns 1..n) in blocks of 12 columns.
template <class ColumnHead, class RowHead>
void write_blocks(std::FILE* out, const DMatrix& d, long n, ColumnHead col_head, RowHead row_head) {
    // With n = 25 the blocks cover columns 1-12, 13-24 and 25, and each repeats all n rows.
    // col_head must end its own line, while row_head must leave it open for the cells. Nothing is
    // printed for n < 1.
    for (long first = 1; first <= n; first += 12) {
        const long last = std::min(first + 11, n);
        put_repeat(out, ' ', 6);
        for (long j = first; j <= last; ++j) std::fprintf(out, "%6ld", j);
        std::fprintf(out, "\n");
        col_head(first, last);
        for (long i = 1; i <= n; ++i) {
            row_head(i);
            for (long j = first; j <= last; ++j) put_cell(out, d[i][j], 6);
            std::fprintf(out, "\n");
        }
        std::fprintf(out, "\n");
        prt_sep(out, '-', 80);
    }
}

}  // namespace

void polar_coord(const LVector& list, long per_strand, const char* label, const DMatrix& xyz,
                 const CMatrix& bseq, std::FILE* out, const ChainBreaks& breaks) {
    const long m = per_strand;
    for (int strand = 0; strand < 2; ++strand) {
        DMatrix t = strand_polar(list, m, strand == 0, xyz);

        // Row k joins the atoms of rows k and k + 1: the link of step k, or
        // of step k + 1 for strand-I phosphates without the 5'-terminal one.
        const long shift = (strand == 0 && breaks.num_bp > m) ? 1 : 0;
        // One test serves both for blanking the cells and for the means below. The blanked cells
        // are NaN, so a row blanked but still averaged would make the whole mean NaN.
        auto left_out = [&](long k) { return breaks.link_broken(strand, k + shift); };
        for (long k = 1; k < m; ++k)
            if (left_out(k))
                for (long j = 4; j <= 8; ++j) t[k][j] = kUndefined;
        std::fprintf(out,
                     strand == 0 ? "%s atoms on strand I:" : "\n%s atoms on strand II:", label);
        std::fprintf(out, "\n  base        r     phi       z    d_phi");
        std::fprintf(out, "     dz      dxy    dxyz   pitch\n");
        for (long k = 1; k <= m; ++k) {
            std::fprintf(out, "%2ld %3c  ", k, bseq[k][strand + 1]);
            for (long j = 1; j <= 8; ++j) put_cell(out, t[k][j], 8);
            std::fprintf(out, "\n");
        }
        put_repeat(out, ' ', 8);
        prt_sep(out, '~', 64);
        for (int sd = 0; sd < 2; ++sd) {
            std::fprintf(out, sd == 0 ? "    ave." : "    s.d.");
            put_num(out, column_stat(t, 1, m, sd == 1, [](long) { return false; }), 8);
            // The fixed text fills the two 8-character columns of phi and z. The radius is
            // averaged over all m rows, the step columns over m - 1, since row m holds NaN there.
            std::fprintf(out, "    --      --  ");
            for (long j = 4; j <= 8; ++j)
                put_num(out, column_stat(t, j, m - 1, sd == 1, left_out), 8);
            std::fprintf(out, "\n");
        }
    }
    std::fprintf(out, "\n\n");
}

void get_lambda(const LVector& c1, const LVector& rn9, const LVector& rc8, long num_bp,
                const DMatrix& xyz, const CMatrix& bseq, std::FILE* out) {
    // Angles and distances of every pair.
    const long n2 = 2 * num_bp;
    DMatrix t(1, num_bp, 1, 4);
    for (long k = 1; k <= num_bp; ++k) {
        const long c1a = c1[k], c1b = c1[n2 - k + 1];
        double cc[3], cn[3], nn[3], ncc[3];
        diff3(DRef(cc, 1, 3), xyz[c1b], xyz[c1a]);
        diff3(DRef(cn, 1, 3), xyz[rn9[k]], xyz[c1a]);
        diff3(DRef(nn, 1, 3), xyz[rn9[n2 - k + 1]], xyz[c1b]);
        // Each angle is measured at its own C1', with the line pointing to the partner. Reusing cc
        // for strand II would give 180 degrees minus the wanted angle.
        diff3(DRef(ncc, 1, 3), xyz[c1a], xyz[c1b]);
        t[k][1] = magang(DCRef(cc, 1, 3), DCRef(cn, 1, 3));
        t[k][2] = magang(DCRef(nn, 1, 3), DCRef(ncc, 1, 3));
        t[k][3] = distance(xyz, c1a, c1b);
        t[k][4] = distance(xyz, rc8[k], rc8[n2 - k + 1]);
    }

    prt_sep(out, '*', 76);
    std::fprintf(out, "Lambda:    the angles between C1'-N1 or C1'-N9 glycosidic bonds\n");
    std::fprintf(out, "           and the base-pair C1'-C1' line;\n");
    std::fprintf(out, "Distances: between C1'-C1' and RC8-YC6 for each base-pair");
    std::fprintf(out, "\n\n   bp    Lambda(I) Lambda(II) C1'-C1'   RC8-YC6\n");
    for (long k = 1; k <= num_bp; ++k) {
        std::fprintf(out, "%2ld %c-%c", k, bseq[k][1], bseq[k][2]);
        for (long j = 1; j <= 4; ++j) put_cell(out, t[k][j], 10);
        std::fprintf(out, "\n");
    }
    put_repeat(out, ' ', 8);
    prt_sep(out, '~', 38);
    DVector mean(1, 4), sd(1, 4);
    mean_dmatrix(mean, t, num_bp, 4);
    std_dmatrix(sd, t, num_bp, 4);
    std::fprintf(out, "  ave.");
    for (long j = 1; j <= 4; ++j) put_num(out, mean[j], 10);
    std::fprintf(out, "\n  s.d.");
    for (long j = 1; j <= 4; ++j) put_num(out, sd[j], 10);
    std::fprintf(out, "\n\n");
}

void groove_width(const LVector& p_list, long p_count, const LVector& o4, const DMatrix& xyz,
                  long num_bp, const CMatrix& bseq, std::FILE* out) {
    prt_sep(out, '*', 76);
    std::fprintf(out, "Groove width parameters\n\n");
    std::fprintf(out, "Note: Strand I up to down in 5' to 3' direction\n");
    std::fprintf(out, "      Strand II left to right in 3' to 5' direction\n");

    // P(I)-P(II) matrix over the steps; the 5'-terminal strand-I P left out.
    const long ns = num_bp - 1;
    // If each strand has one phosphate per base, the first strand-I entry is skipped. With 10
    // pairs the rows then use entries 2..10 and the columns entries 20 down to 12, so entry 11,
    // the 5' end of strand II, drops out by range alone. With 9 per strand they use 1..9 and 18
    // down to 10.
    const long row_shift = (p_count == num_bp) ? 1 : 0;
    // For num_bp = 0 ns is -1; the max holds the bounds at 1..0, an empty matrix.
    DMatrix dp(1, std::max(ns, 0L), 1, std::max(ns, 0L));
    for (long i = 1; i <= ns; ++i)
        for (long j = 1; j <= ns; ++j)
            dp[i][j] = distance(xyz, p_list[i + row_shift], p_list[2 * p_count - j + 1]) - 5.8;
    std::fprintf(out, "\nPhosphorus-phosphorus distance reduced by 5.8A ");
    std::fprintf(out, "for phosphate vdW radii\n\n");
    if (p_count == num_bp) std::fprintf(out, "(Note: 5' terminal P atoms NOT included!)\n\n");
    write_blocks(
        out, dp, ns,
        [&](long first, long last) {
            put_repeat(out, ' ', 8);
            for (long j = first; j <= last; ++j)
                std::fprintf(out, "  %c-%c ", bseq[j][2], bseq[j + 1][2]);
            std::fprintf(out, "\n");
        },
        [&](long i) { std::fprintf(out, "%2ld %c-%c  ", i, bseq[i][1], bseq[i + 1][1]); });

    // O4'(I)-O4'(II) matrix over the pairs.
    const long n2 = 2 * num_bp;
    // The O4' list has one entry per base, so the matrix spans pairs and needs no shift. The
    // diagonal holds the reduced distance within a pair, and entries away from it compare
    // different pairs across the strands.
    DMatrix dq(1, num_bp, 1, num_bp);
    for (long i = 1; i <= num_bp; ++i)
        for (long j = 1; j <= num_bp; ++j) dq[i][j] = distance(xyz, o4[i], o4[n2 - j + 1]) - 2.8;
    std::fprintf(out, "O4'-O4' distance reduced by 2.8A ");
    std::fprintf(out, "for oxygen vdW radii\n\n");
    write_blocks(
        out, dq, num_bp,
        [&](long first, long last) {
            put_repeat(out, ' ', 6);
            for (long j = first; j <= last; ++j) std::fprintf(out, "%6c", bseq[j][2]);
            std::fprintf(out, "\n");
        },
        [&](long i) { std::fprintf(out, "%2ld  %c   ", i, bseq[i][1]); });
}

}  // namespace structure
