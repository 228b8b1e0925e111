/*
 * Turns the frame tables of a double helix into base-pair and step parameters, prints them and
 * writes two side files. VOLK_par fills the mid-step frame and origin tables while it walks the
 * steps, then prints the step table from a copy in which the steps left out are blanked. wrt_mst
 * uses those two tables to move atoms into the frame of each step, so it has to run after VOLK_par
 * and with the same number of pairs. Tables are indexed from 1, and step k joins pairs k and k +
 * 1.
 */
#include "structure/analysis/local.hpp"

#include <limits>
#include <vector>

#include "mc/base/program.hpp"
#include "structure/analysis/breaks.hpp"
#include "structure/analysis/common.hpp"
#include "structure/analysis/params.hpp"
#include "structure/io/files.hpp"
#include "structure/numerics/vecmat.hpp"

namespace structure {

namespace {

// Fills the rows of a step that is left out. A NaN would spoil every sum it entered, so such rows
// are taken out before means are formed.
constexpr double kUndefined = std::numeric_limits<double>::quiet_NaN();

// A table of rows with their "ave." and "s.d." lines (six "%10.2f" each).
void write_stats(std::FILE* out, const DMatrix& table, long rows) {
    DVector mean(1, 6), sd(1, 6);
    column_stats(mean, sd, table, rows, 6);
    put_repeat(out, ' ', 9);
    prt_sep(out, '~', 59);
    std::fprintf(out, "    ave.");
    for (long j = 1; j <= 6; ++j) put_num(out, mean[j], 10);
    std::fprintf(out, "\n    s.d.");
    for (long j = 1; j <= 6; ++j) put_num(out, sd[j], 10);
    std::fprintf(out, "\n");
}

void write_row(std::FILE* out, DCRef row) {
    for (long j = 1; j <= 6; ++j) put_num(out, row[j], 10);
    std::fprintf(out, "\n");
}

// The parameter file read back by exact_VOLK.
void write_volk_file(const std::string& path, const DMatrix& bp_par, const DMatrix& step_par,
                     const CMatrix& bseq, long num_bp) {
    OutputStream fp(path);
    std::fprintf(fp.get(), "%4ld base-pairs\n", num_bp);
    std::fprintf(fp.get(), "        Shear    Str    Stag    Buck    Prop    Open");
    std::fprintf(fp.get(), "   Shift   Slide    Rise    Tilt    Roll   Twist\n");
    for (long k = 1; k <= num_bp; ++k) {
        std::fprintf(fp.get(), "%c-%c ", bseq[k][1], bseq[k][2]);
        for (long j = 1; j <= 6; ++j) std::fprintf(fp.get(), "%8.2f", bp_par[k][j]);
        // Row k carries the step that leads into pair k, so pair 1 has none and gets six zeros.
        // With 3 pairs, row 2 holds step 1 and row 3 holds step 2.
        for (long j = 1; j <= 6; ++j)
            std::fprintf(fp.get(), "%8.2f", k == 1 ? 0.0 : step_par[k - 1][j]);
        std::fprintf(fp.get(), "\n");
    }
    close_file(fp, path);
}

}  // namespace

void VOLK_par(DMatrix& mst_frames, DMatrix& mst_orig, DMatrix& bp_par, DMatrix& phos,
              double& mean_twist, const DMatrix& xa, const DMatrix& ya, const DMatrix& za,
              const DMatrix& org, const LVector& p_list, long p_count, long num_bp,
              const CMatrix& bseq, const DMatrix& xyz, const std::string& base, std::FILE* out,
              DMatrix* step_par, const ChainBreaks& breaks) {
    // A single pair gives ns = 0: the loops over the steps then do not run.
    const long ns = num_bp - 1;
    mst_frames = DMatrix(1, ns, 1, 9);
    mst_orig = DMatrix(1, ns, 1, 3);
    bp_par = DMatrix(1, num_bp, 1, 6);
    phos = DMatrix(1, ns, 1, 6);
    DMatrix steps(1, ns, 1, 6);

    // Base-pair parameters: the strand-I base relative to the strand-II base.
    for (long k = 1; k <= num_bp; ++k) {
        const DMatrix r1 = table_frame(xa, ya, za, k, 4), r2 = table_frame(xa, ya, za, k, 1);
        get_bp_par(bp_par[k], r1, row3(org, k, 4), r2, row3(org, k, 1));
    }

    // Step parameters, mid-step frames and the phosphorus atoms in them.
    for (long k = 1; k <= ns; ++k) {
        const DMatrix r1 = table_frame(xa, ya, za, k, 7), r2 = table_frame(xa, ya, za, k + 1, 7);
        const DVector o1 = row3(org, k, 7), o2 = row3(org, k + 1, 7);
        DMatrix mst(1, 3, 1, 3);
        get_step_par(steps[k], mst, r1, o1, r2, o2);
        for (long i = 1; i <= 3; ++i) mst_orig[k][i] = (o1[i] + o2[i]) / 2.0;
        // The frame is stored one axis after another: the y component of the z axis (i = 2, j = 3)
        // goes to column 3 * 2 + 2 = 8. wrt_mst unpacks it with the same formula, so the two must
        // change together.
        for (long j = 1; j <= 3; ++j)
            for (long i = 1; i <= 3; ++i) mst_frames[k][3 * (j - 1) + i] = mst[i][j];
        // Both layouts lead to the P atoms between the two pairs, on residues k + 1 and 2N - k +
        // 1. For N = 10 and k = 1 the full list is read at entries 2 and 20; without the terminal
        // P atoms, entries 1 and 18 are again those of residues 2 and 20.
        const long p1 = (p_count == num_bp) ? p_list[k + 1] : p_list[k];
        const long p2 =
            (p_count == num_bp) ? p_list[2 * num_bp - k + 1] : p_list[2 * p_count - k + 1];
        double q[3];
        // The view gives the zero-based array q the indices 1 to 3, hence q[i - 1] when the result
        // is copied.
        to_frame3(DRef(q, 1, 3), xyz[p1], mst_orig[k], mst);
        for (long i = 1; i <= 3; ++i) phos[k][i] = q[i - 1];
        to_frame3(DRef(q, 1, 3), xyz[p2], mst_orig[k], mst);
        // A half turn about the x axis negates y and z, which brings the antiparallel strand II
        // into the same sense as strand I, so the two halves of a row can be compared directly.
        phos[k][4] = q[0], phos[k][5] = -q[1], phos[k][6] = -q[2];
    }

    // A step across a break of both strands is left out of the tables and
    // their means (the parameter file keeps it as measured).
    DMatrix shown = steps;
    // The same test blanks the rows and later selects those that enter the means, so the printed
    // and the averaged steps agree.
    auto left_out = [&](long k) { return breaks.step_left_out(k); };
    for (long k = 1; k <= ns; ++k)
        if (left_out(k))
            for (long j = 1; j <= 6; ++j) shown[k][j] = phos[k][j] = kUndefined;

    // Base-pair table.
    prt_sep(out, '*', 76);
    std::fprintf(out, "Local VOLK base-pair and step parameters by the VOLK local-frame scheme\n");
    std::fprintf(out, "\nBase-pair parameters\n");
    std::fprintf(out, "   bp        Shear    Stretch   Stagger");
    std::fprintf(out, "    Buckle  Propeller  Opening\n");
    for (long k = 1; k <= num_bp; ++k) {
        std::fprintf(out, " %2ld %c-%c ", k, bseq[k][1], bseq[k][2]);
        write_row(out, bp_par[k]);
    }
    write_stats(out, bp_par, num_bp);

    // Step table.
    std::fprintf(out, "\nStep parameters\n");
    std::fprintf(out, "  step       Shift     Slide      Rise");
    std::fprintf(out, "      Tilt      Roll     Twist\n");
    for (long k = 1; k <= ns; ++k) {
        // Strand II is read from pair k + 1 back to pair k, so both halves run 5' to 3': pair A-T
        // followed by C-G prints as AC/GT.
        std::fprintf(out, "%2ld %c%c/%c%c", k, bseq[k][1], bseq[k + 1][1], bseq[k + 1][2],
                     bseq[k][2]);
        write_row(out, shown[k]);
    }
    const DMatrix kept = rows_kept(shown, ns, left_out);
    if (num_bp >= 3) {
        write_stats(out, kept, kept.rows());
        std::fprintf(out, "\n\n");
    }

    // Mean twist and the parameter file.
    mean_twist = 0.0;
    // Column 6 is the twist. With two pairs the value of the lone step is taken directly, and it
    // is NaN when that step is left out; without any step the mean stays 0.
    if (ns >= 1) {
        double sum = 0.0;
        for (long k = 1; k <= kept.rows(); ++k) sum += kept[k][6];
        mean_twist = (num_bp < 3) ? shown[1][6] : sum / static_cast<double>(kept.rows());
    }
    write_volk_file(base + "volk", bp_par, steps, bseq, num_bp);
    if (step_par != nullptr) *step_par = steps;
}

void wrt_mst(const CMatrix& names, const CVector& res_name, const CVector& chain,
             const LVector& res_num, const DMatrix& xyz, const CMatrix& bseq, long num, long num_bp,
             const DMatrix& mst_frames, const DMatrix& mst_orig, const std::string& base) {
    const std::vector<Run> residues = residue_runs(res_name, res_num, num);
    // The residue numbers formed below run up to 2N and rely on the strand order, so another count
    // would pick wrong residues or index past the runs. The test comes before the file is opened,
    // so a failure leaves no output started.
    if (static_cast<long>(residues.size()) != 2 * num_bp)
        nrerror("Something wrong with naming in you PDB file!");
    const std::string path = base + "mst";
    OutputStream fp(path);

    // One model per step: strand-I residues k, k + 1 and their partners.
    for (long k = 1; k < num_bp; ++k) {
        DMatrix mst(1, 3, 1, 3);
        for (long j = 1; j <= 3; ++j)
            for (long i = 1; i <= 3; ++i) mst[i][j] = mst_frames[k][3 * (j - 1) + i];
        std::fprintf(fp.get(), "HEADER    Base-Pair step #%2.2ld with reference to the MST\n", k);
        std::fprintf(fp.get(), "COMPND    Strand  I in 5'-->3': %c%c\n", bseq[k][1],
                     bseq[k + 1][1]);
        std::fprintf(fp.get(), "COMPND    Strand II in 3'-->5': %c%c\n", bseq[k][2],
                     bseq[k + 1][2]);
        std::fprintf(fp.get(), "AUTHOR    %s\n", mc::producer_identity().c_str());
        // Residue k pairs with 2N - k + 1 and residue k + 1 with 2N - k. For N = 10 and k = 3 the
        // model holds residues 3, 4, 17 and 18, which keeps strand II in 5' to 3' order.
        const long res[4] = {k, k + 1, 2 * num_bp - k, 2 * num_bp - k + 1};
        // Atom serials start again at 1 in every model, while residue numbers and chain letters
        // stay those of the atom tables.
        long serial = 0;
        for (long r : res) {
            const Run& run = residues[static_cast<std::size_t>(r - 1)];
            for (long i = run.first; i <= run.last; ++i) {
                double q[3];
                to_frame3(DRef(q, 1, 3), xyz[i], mst_orig[k], mst);
                std::fprintf(fp.get(), "ATOM  %5ld  %3s %3c %c%4ld    %8.3f%8.3f%8.3f\n", ++serial,
                             names[i].data(), res_name[i], chain[i], res_num[i], q[0], q[1], q[2]);
            }
        }
        std::fprintf(fp.get(), "END\n");
    }
    close_file(fp, path);
}

}  // namespace structure
