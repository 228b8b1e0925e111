/*
 * Measures base pairs against the z axis, which serves as the helix axis, then prints and
 * classifies the helix. In TIRN_par, measure fills the pair and step vectors, overall condenses
 * the steps into mean rise, twist and repeat, and the results go to the report and to a side file.
 * classify works separately, from phosphorus positions, a direction sum and a mean twist given by
 * its caller. Step k joins pairs k and k + 1, so there is one step fewer than pairs. TIRN_par
 * still measures a step that ChainBreaks leaves out, but drops it from the printed table and the
 * means.
 */
#include "structure/analysis/global.hpp"

#include <cmath>
#include <cstring>
#include <limits>

#include "structure/analysis/common.hpp"
#include "structure/io/files.hpp"
#include "structure/geometry/geometry.hpp"
#include "structure/numerics/vecmat.hpp"

namespace structure {

namespace {

// NaN carries through the arithmetic in overall, so an empty set of steps ends as "--" in each
// value derived from it.
constexpr double kUndefined = std::numeric_limits<double>::quiet_NaN();

// The six global values of every pair and the two of every step.
struct GlobalParams {
    explicit GlobalParams(long n)
        : xdisp(1, n), ydisp(1, n), incl(1, n), tip(1, n), rise(1, n - 1), twist(1, n - 1) {}
    DVector xdisp, ydisp, incl, tip, rise, twist;
};

// Each pair's frame is turned until its normal lies along z. The angle of that turn is the total
// tilt, and the levelled x and y axes give the directions in which displacement, tilt and twist
// are counted. The origins in org must already refer to a helix axis that runs along z through the
// coordinate origin, since they are used as they stand.
GlobalParams measure(const DMatrix& xa, const DMatrix& ya, const DMatrix& za, const DMatrix& org,
                     long num_bp) {
    GlobalParams g(num_bp);
    DVector theta(1, num_bp), height(1, num_bp);
    const double zhat_v[3] = {0.0, 0.0, 1.0}, yhat_v[3] = {0.0, 1.0, 0.0};
    const DCRef zhat(zhat_v, 1, 3), yhat(yhat_v, 1, 3);
    for (long k = 1; k <= num_bp; ++k) {
        // The pair's frame tilted back onto the axis.
        const DMatrix r = table_frame(xa, ya, za, k, 7);
        const DVector z = column(r, 3), o = row3(org, k, 7);
        double h[3];
        // h is perpendicular to both z and the pair normal, so a turn about it by the angle
        // between them, taken backwards, lays the normal on z.
        cross_dvector(DRef(h, 1, 3), zhat, z);
        const double gamma = magang(zhat, z);
        DMatrix back(1, 3, 1, 3), rt(1, 3, 1, 3);
        arbrot(back, DCRef(h, 1, 3), -gamma);
        mul_dmatrix(rt, back, r, 3, 3, 3, 3);
        const DVector x1 = column(rt, 1), y1 = column(rt, 2);

        // Angles about the axis, displacements, and the bend split in two.
        theta[k] = vec_ang(yhat, y1, zhat);
        height[k] = o[3];
        const double phi = vec_ang(DCRef(h, 1, 3), y1, zhat);
        // x1 and y1 are perpendicular to z after the turn, so the height o[3] adds nothing to the
        // displacements.
        g.xdisp[k] = dot_dvector(o, x1, 3);
        g.ydisp[k] = dot_dvector(o, y1, 3);
        // phi is the angle between the tilt axis h and the levelled y axis. A tilt of 10 degrees
        // is all inclination at phi = 90 and all tip at phi = 0; the squares of the two parts add
        // up to gamma squared.
        g.incl[k] = gamma * std::sin(deg2rad(phi));
        g.tip[k] = gamma * std::cos(deg2rad(phi));
    }
    for (long k = 1; k < num_bp; ++k) {
        // The difference of two angles can leave the range -180..180 and is brought back by one
        // turn: from 170 to -154 it is -324, which becomes a twist of 36.
        double t = theta[k + 1] - theta[k];
        if (t < -180.0) t += 360.0;
        if (t > 180.0) t -= 360.0;
        g.twist[k] = t;
        g.rise[k] = height[k + 1] - height[k];
    }
    return g;
}

// The entries 1..n of v that `breaks` does not leave out, as entries 1..m.
DVector steps_kept(const DVector& v, long n, const ChainBreaks& breaks) {
    // Counting comes first because the vector is sized when it is made. Packing the kept values
    // leaves no gaps, so its size can serve as the divisor count for the mean and deviation.
    long m = 0;
    for (long k = 1; k <= n; ++k) m += breaks.step_left_out(k) ? 0 : 1;
    DVector kept(1, m);
    for (long k = 1, at = 0; k <= n; ++k)
        if (!breaks.step_left_out(k)) kept[++at] = v[k];
    return kept;
}

// Mean and deviation of the steps 1..n kept (NaN for none, and the
// deviation of one).
double mean_of(const DVector& v, long n, const ChainBreaks& breaks) {
    const DVector kept = steps_kept(v, n, breaks);
    if (kept.size() < 1) return kUndefined;
    return mean_dvector(kept, kept.size());
}
double std_of(const DVector& v, long n, const ChainBreaks& breaks) {
    const DVector kept = steps_kept(v, n, breaks);
    if (kept.size() < 1) return kUndefined;
    return std_dvector(kept, kept.size());
}

// Mean rise and twist over the steps (N - 2 of them for a left-handed helix
// of an even number of pairs) but those left out, the pairs per turn and
// the repeat.
HelixRepeat overall(const GlobalParams& g, long num_bp, const ChainBreaks& breaks) {
    HelixRepeat h;
    long steps = num_bp - 1;
    // This first mean only settles the sign. If it is negative with 12 pairs, the 11 steps are cut
    // to 10, so that without breaks the two kinds of step in an alternating helix count equally
    // often. Rise and twist are then both averaged over that same set.
    h.mean_twist = mean_of(g.twist, steps, breaks);
    if (h.mean_twist < 0.0 && num_bp % 2 == 0) steps = num_bp - 2;
    h.mean_rise = mean_of(g.rise, steps, breaks);
    h.mean_twist = mean_of(g.twist, steps, breaks);
    // fabs keeps the count positive for a left-handed helix. A mean twist of 36 gives 10 pairs per
    // turn, and with a mean rise of 3.4 a repeat of 34 angstrom. A twist of 0 gives infinity,
    // which put_num prints as "--".
    h.pairs_per_turn = 360.0 / std::fabs(h.mean_twist);
    h.repeat = h.pairs_per_turn * h.mean_rise;
    return h;
}

void write_tirn_file(const std::string& path, const GlobalParams& g, const DMatrix& bp_par,
                     const CMatrix& bseq, long num_bp) {
    OutputStream fp(path);
    std::fprintf(fp.get(), "%4ld base-pairs\n", num_bp);
    std::fprintf(fp.get(), "       Shear     Str    Stag    Buck    Prop    Open");
    std::fprintf(fp.get(), "   X-dsp   Y-dsp    Rise    Incl    Tip    Twist\n");
    for (long k = 1; k <= num_bp; ++k) {
        std::fprintf(fp.get(), "%c-%c ", bseq[k][1], bseq[k][2]);
        for (long j = 1; j <= 6; ++j) std::fprintf(fp.get(), "%8.2f", bp_par[k][j]);
        // Row k carries the step that leads from pair k - 1 to pair k, so the first row gets
        // zeros. The table printed by TIRN_par puts that same step on row k - 1 instead.
        const double rise = (k == 1) ? 0.0 : g.rise[k - 1];
        const double twist = (k == 1) ? 0.0 : g.twist[k - 1];
        const double vals[6] = {g.xdisp[k], g.ydisp[k], rise, g.incl[k], g.tip[k], twist};
        for (double v : vals) std::fprintf(fp.get(), "%8.2f", v);
        std::fprintf(fp.get(), "\n");
    }
    close_file(fp, path);
}

}  // namespace

HelixRepeat TIRN_par(const DMatrix& xa, const DMatrix& ya, const DMatrix& za, const DMatrix& org,
                     long num_bp, const CMatrix& bseq, const DMatrix& bp_par,
                     const std::string& base, std::FILE* out, const ChainBreaks& breaks) {
    const GlobalParams g = measure(xa, ya, za, org, num_bp);
    const HelixRepeat h = overall(g, num_bp, breaks);

    // Table of pairs; the last pair has no step.
    prt_sep(out, '*', 76);
    std::fprintf(out, "Global helical parameters by the TIRN helix-axis scheme\n");
    std::fprintf(out, "    Note: Would be MEANINGLESS for strongly curved structures!\n\n");
    std::fprintf(out, "    bp       X-disp    Y-disp     Rise");
    std::fprintf(out, "     Incl.      Tip      Twist\n");
    for (long k = 1; k <= num_bp; ++k) {
        std::fprintf(out, " %2ld %c-%c ", k, bseq[k][1], bseq[k][2]);
        // k < num_bp is tested first because rise and twist have no entry num_bp; the conditionals
        // below read them only when step holds.
        const bool step = k < num_bp && !breaks.step_left_out(k);
        put_num(out, g.xdisp[k], 10);
        put_num(out, g.ydisp[k], 10);
        put_num(out, step ? g.rise[k] : kUndefined, 10);
        put_num(out, g.incl[k], 10);
        put_num(out, g.tip[k], 10);
        put_num(out, step ? g.twist[k] : kUndefined, 10);
        std::fprintf(out, "\n");
    }
    put_repeat(out, ' ', 10);
    prt_sep(out, '~', 58);

    // Means and deviations of the columns, the steps without those left out.
    if (num_bp > 2) {
        // Pair columns are averaged over all N pairs with a default ChainBreaks, because a broken
        // step removes no pair. Rise and twist use the N - 1 steps less those left out, so their
        // means here can differ from the overall values below, where a left-handed helix with even
        // N gives up its last step.
        const DVector* cols[6] = {&g.xdisp, &g.ydisp, &g.rise, &g.incl, &g.tip, &g.twist};
        const bool of_steps[6] = {false, false, true, false, false, true};
        const ChainBreaks none;
        std::fprintf(out, "    ave.");
        for (int j = 0; j < 6; ++j)
            put_num(out,
                    of_steps[j] ? mean_of(*cols[j], num_bp - 1, breaks)
                                : mean_of(*cols[j], num_bp, none),
                    10);
        std::fprintf(out, "\n    s.d.");
        for (int j = 0; j < 6; ++j)
            put_num(
                out,
                of_steps[j] ? std_of(*cols[j], num_bp - 1, breaks) : std_of(*cols[j], num_bp, none),
                10);
        std::fprintf(out, "\n");
    }

    // The overall helix.
    prt_sep(out, '-', 76);
    std::fprintf(out, "Overall helical parameters:\n\n");
    std::fprintf(out, "Mean helical rise per residue ");
    put_num(out, h.mean_rise, 6);
    std::fprintf(out, " Angstrom\nMean helical twist per residue ");
    put_num(out, h.mean_twist, 6);
    std::fprintf(out, " degrees\nThere are ");
    put_num(out, h.pairs_per_turn, 5);
    std::fprintf(out, " base-pairs per turn\nThe repeat distance is ");
    put_num(out, h.repeat, 6);
    std::fprintf(out, " Angstrom\n\n");

    write_tirn_file(base + "tirn", g, bp_par, bseq, num_bp);
    return h;
}

void classify(const DMatrix& phos, long num_bp, const CMatrix& bseq, long s, std::FILE* out,
              double mean_twist, const ChainBreaks& breaks) {
    const long ns = num_bp - 1;
    // The A and B marks are for right-handed helices, so without a positive twist the Form column
    // disappears from heading and rows alike.
    const bool forms = mean_twist > 0.0;

    // Phosphorus positions per step, with the form of each step.
    prt_sep(out, '*', 76);
    std::fprintf(out, "The xyz coordinates of phosphorus atoms with respect to");
    std::fprintf(out, " the middle-step-triad");
    if (forms)
        std::fprintf(out, "\n\n  step      xI      yI      zI      xII     yII     zII     Form\n");
    else
        std::fprintf(out, "\n\n  step      xI      yI      zI      xII     yII     zII\n");
    for (long k = 1; k <= ns; ++k) {
        std::fprintf(out, "%2ld %c%c/%c%c", k, bseq[k][1], bseq[k + 1][1], bseq[k + 1][2],
                     bseq[k][2]);
        for (long j = 1; j <= 6; ++j) put_num(out, phos[k][j], 8);
        if (forms && breaks.step_left_out(k)) {
            std::fprintf(out, "  |  --\n");
        } else if (forms) {
            // Columns 3 and 6 are the z values of the two strands. With 2.1 and 2.3 the mean of
            // 2.2 gives A; a mean of exactly 0.5 or 1.5 gives N, as both tests are strict.
            const double zp = (phos[k][3] + phos[k][6]) / 2.0;
            std::fprintf(out, zp > 1.5 ? "  |  A\n" : zp < 0.5 ? "  |  B\n" : "  |  N\n");
        } else {
            std::fprintf(out, "\n");
        }
    }

    // Column means and deviations; the mean Zp.
    double mean_zp = std::numeric_limits<double>::quiet_NaN();
    if (num_bp < 3) {
        // Two pairs have a single step, whose own Zp serves as the mean; no ave. and s.d. rows are
        // printed for it.
        if (ns >= 1) mean_zp = (phos[1][3] + phos[1][6]) / 2.0;
    } else {
        DVector mean(1, 6), sd(1, 6);
        // Left-out steps are removed before averaging, so the mean Zp that later decides the form
        // rests on the kept steps alone. If none is kept, column_stats gives NaN.
        const DMatrix kept = rows_kept(phos, ns, [&](long k) { return breaks.step_left_out(k); });
        column_stats(mean, sd, kept, kept.rows(), 6);
        put_repeat(out, ' ', 8);
        prt_sep(out, '~', 56);
        std::fprintf(out, "    ave.");
        for (long j = 1; j <= 6; ++j) put_num(out, mean[j], 8);
        std::fprintf(out, "\n    s.d.");
        for (long j = 1; j <= 6; ++j) put_num(out, sd[j], 8);
        std::fprintf(out, "\n\n");
        mean_zp = (mean[3] + mean[6]) / 2.0;
    }

    // Classification.
    prt_sep(out, '*', 76);
    std::fprintf(out, "Structure classification: \n\n");
    // s adds +1 or -1 per step, so |s| reaches N - 1 only when all steps agree. Ten pairs with one
    // step of opposite sign give |s| = 7, and 8 differs from 10.
    if (num_bp != std::labs(s) + 1) std::fprintf(out, "This structure has bases flipped over.\n");
    if (s <= 0)
        std::fprintf(out, "Positive x-axis points from MAJOR groove to MINOR groove\n\n");
    else
        std::fprintf(out, "Positive x-axis points from MINOR groove to MAJOR groove\n\n");
    if (mean_twist < 0.0) {
        std::fprintf(out, s <= 0 ? "This is a left-handed Z-form DNA\n"
                                 : "This is a left-handed W-form DNA\n");
    } else {
        std::fprintf(out, "This is a right-handed double helix\n");
        if (s <= 0) {
            std::fprintf(out, "This is an R-form DNA (non-experimental evidence yet)!\n");
        } else {
            // The limits are those of the single steps, applied to the mean. Each text takes a
            // string and not a number, so that value can hold either the formatted mean or the
            // filler.
            const char* text = mean_zp > 1.5 ? "  Since its mean Zp (%s) > 1.5A, it is in A-form\n"
                               : mean_zp < 0.5
                                   ? "  Since its mean Zp (%s) < 0.5A, it is in B-form\n"
                                   : "  Mean Zp (%s) in [0.5--1.5]A, it is between "
                                     "A- and B-form\n";
            char value[32];
            if (std::isfinite(mean_zp))
                std::snprintf(value, sizeof value, "%6.2f", mean_zp);
            else
                std::snprintf(value, sizeof value, "%s", filler(6).c_str());
            std::fprintf(out, text, value);
        }
    }
    std::fprintf(out, "\n");
}

void wrt_hel_dat(long num, const CMatrix& names, const CVector& res_name, const CVector& chain,
                 const LVector& res_num, const DMatrix& xyz, const LVector& base_list,
                 long num_base, const std::string& base) {
    wrtpdb(num, names, res_name, chain, res_num, xyz, base + "all");

    // The base atoms alone, in list order.
    CMatrix bnames(1, num_base, 0, 3);
    CVector bres(1, num_base), bchain(1, num_base);
    LVector bnum(1, num_base);
    DMatrix bxyz(1, num_base, 1, 3);
    for (long i = 1; i <= num_base; ++i) {
        // base_list holds atom numbers, so entry i of the small tables is a copy of row a of the
        // full ones.
        const long a = base_list[i];
        // Three characters and the terminator fill columns 0..3 of a name row exactly; a longer
        // name would overrun it.
        std::strcpy(bnames[i].data(), names[a].data());
        bres[i] = res_name[a];
        bchain[i] = chain[a];
        bnum[i] = res_num[a];
        for (long k = 1; k <= 3; ++k) bxyz[i][k] = xyz[a][k];
    }
    wrtpdb(num_base, bnames, bres, bchain, bnum, bxyz, base + "bp");
}

}  // namespace structure
