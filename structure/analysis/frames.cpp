/*
 * Builds a right-handed reference frame for each base and each pair of a double helix and stores
 * them in the frame tables. The base-atom list is split into runs, one per base, and each pair
 * takes one run from the front and its partner from the back. get_frame fits rings and normals
 * first, then settles the common direction of the normals, then prints, and builds the axes last,
 * so that a reversal reaches both the printout and the tables.
 */
#include "structure/analysis/frames.hpp"

#include <cstring>
#include <vector>

#include "structure/analysis/common.hpp"
#include "structure/geometry/base_frames.hpp"
#include "structure/io/files.hpp"
#include "structure/numerics/linalg.hpp"
#include "structure/numerics/vecmat.hpp"

namespace structure {

namespace {

// Plane normal of the atoms of the given bases, in list order.
void plane_normal(double normal[3], const std::vector<const Run*>& runs, const LVector& base_list,
                  const DMatrix& xyz) {
    // The points are counted first because the matrix is sized once. Of the fit only the normal is
    // kept, and its sign is left to the caller, which turns it by the ring sense.
    long m = 0;
    for (const Run* r : runs) m += r->last - r->first + 1;
    DMatrix pts(1, m, 1, 3);
    long row = 0;
    for (const Run* r : runs)
        for (long i = r->first; i <= r->last; ++i) {
            ++row;
            for (long k = 1; k <= 3; ++k) pts[row][k] = xyz[base_list[i]][k];
        }
    double offset = 0.0;
    DVector dev(1, m);
    lsplane(DRef(normal, 1, 3), offset, dev, pts, m);
}

// The ring frame of one base of the base-atom list.
BaseRingFrame fit_base(const Run& run, bool strand_one, const LVector& base_list, const LVector& ry,
                       const CMatrix& names, const DMatrix& xyz, const LVector& res_num,
                       long pair) {
    const long m = run.last - run.first + 1;
    CMatrix base_names(1, m, 0, 3);
    DMatrix base_xyz(1, m, 1, 3);
    for (long i = 1; i <= m; ++i) {
        // A run holds list positions, not atom numbers: a run 21..29 gives m = 9, and i = 1 reads
        // list entry 21.
        const long atom = base_list[run.first + i - 1];
        std::memcpy(base_names[i].data(), names[atom].data(), 4);
        for (long k = 1; k <= 3; ++k) base_xyz[i][k] = xyz[atom][k];
    }
    const long first = base_list[run.first];
    const std::string label = std::string("The strand ") + (strand_one ? "I" : "II") +
                              " base of pair " + std::to_string(pair) + " (residue " +
                              std::to_string(res_num[first]) + ")";
    return base_ring_frame(m, base_names, base_xyz, ry[first] == 1, strand_one, label);
}

double dot3(const double* a, const double* b) {
    return dot_dvector(DCRef(a, 1, 3), DCRef(b, 1, 3), 3);
}

void reverse(double v[3]) {
    for (int k = 0; k < 3; ++k) v[k] = -v[k];
}

// z = vec_orth(normal, y), x = y x z into columns col..col+2 of row k.
void store_frame(DMatrix& xa, DMatrix& ya, DMatrix& za, DMatrix& org, long k, long col,
                 const double* normal, const double* y, const double* origin) {
    // y is stored as given and z is made to fit it, so a reversed normal turns z and x but leaves
    // y alone, and the frame stays right-handed.
    double z[3], x[3];
    vec_orth(DRef(z, 1, 3), DCRef(normal, 1, 3), DCRef(y, 1, 3));
    cross_dvector(DRef(x, 1, 3), DCRef(y, 1, 3), DCRef(z, 1, 3));
    for (long i = 0; i < 3; ++i) {
        xa[k][col + i] = x[i];
        ya[k][col + i] = y[i];
        za[k][col + i] = z[i];
        org[k][col + i] = origin[i];
    }
}

}  // namespace

void get_frame(DMatrix& xa, DMatrix& ya, DMatrix& za, DMatrix& org, long& s, const LVector& ry,
               const LVector& rc8, long num_bp, const LVector& base_list, long num_base,
               const LVector& res_num, const CMatrix& names, const DMatrix& xyz,
               const CMatrix& bseq, std::FILE* out) {
    const long n2 = 2 * num_bp;
    const std::vector<Run> bases = base_runs(base_list, num_base, res_num);
    // The indexing below takes runs from both ends, so a base that was split or lost would shift
    // the partners or read past the vector.
    if (static_cast<long>(bases.size()) != n2)
        nrerror("Something wrong with naming in you PDB file!");

    // Per pair: base normals and ring frames, the pair normal and the mark.
    std::vector<BaseRingFrame> fit1(static_cast<std::size_t>(num_bp + 1));
    std::vector<BaseRingFrame> fit2(static_cast<std::size_t>(num_bp + 1));
    DMatrix nbp(1, num_bp, 1, 3), ybp(1, num_bp, 1, 3), obp(1, num_bp, 1, 3);
    std::vector<char> mark(static_cast<std::size_t>(num_bp + 1), ' ');
    for (long k = 1; k <= num_bp; ++k) {
        const Run& b1 = bases[static_cast<std::size_t>(k - 1)];
        // Strand II is listed in the opposite direction: for 12 pairs, pair 1 joins runs 0 and 23,
        // and pair 12 joins runs 11 and 12. Runs count from 0 and rc8 from 1, hence n2 - k here
        // and n2 - k + 1 there.
        const Run& b2 = bases[static_cast<std::size_t>(n2 - k)];
        BaseRingFrame& f1 = fit1[static_cast<std::size_t>(k)];
        BaseRingFrame& f2 = fit2[static_cast<std::size_t>(k)];
        double nb[3];
        plane_normal(nb, {&b1, &b2}, base_list, xyz);
        f1 = fit_base(b1, true, base_list, ry, names, xyz, res_num, k);
        f2 = fit_base(b2, false, base_list, ry, names, xyz, res_num, k);
        // The pair normal follows the ring sense of strand I; the sense of strand II affects only
        // the mark.
        if (dot3(f1.sense, nb) < 0.0) reverse(nb);
        if (dot3(f1.sense, f2.sense) < 0.0) mark[static_cast<std::size_t>(k)] = '*';

        // Pair y axis and origin from the reference atoms.
        double d[3];
        diff3(DRef(d, 1, 3), xyz[rc8[k]], xyz[rc8[n2 - k + 1]]);
        norm_dvector(nbp[k], DCRef(nb, 1, 3), 3);
        norm_dvector(ybp[k], DCRef(d, 1, 3), 3);
        for (long i = 1; i <= 3; ++i) obp[k][i] = (xyz[rc8[k]][i] + xyz[rc8[n2 - k + 1]][i]) / 2.0;
    }

    // Direction sum; a helix running against its normals has them all reversed.
    s = 0;
    // Each of the N - 1 steps adds +1 or -1, a step at right angles to the normal counting as +1.
    // Twelve pairs with steps in agreement give 11; one opposing step gives 10 - 1 = 9. A single
    // pair leaves s at 0.
    for (long k = 1; k < num_bp; ++k) {
        double d[3];
        diff3(DRef(d, 1, 3), obp[k + 1], obp[k]);
        s += (dot_dvector(DCRef(d, 1, 3), nbp[k], 3) >= 0.0) ? 1 : -1;
    }
    // s keeps its negative sign after the reversal, and classify reads the groove sense from it.
    // Base normals must turn together with the pair normals, or their frames would face opposite
    // ways.
    if (s < 0)
        for (long k = 1; k <= num_bp; ++k) {
            reverse(fit1[static_cast<std::size_t>(k)].normal);
            reverse(fit2[static_cast<std::size_t>(k)].normal);
            for (long i = 1; i <= 3; ++i) nbp[k][i] = -nbp[k][i];
        }

    // Pair origins and normals.
    prt_sep(out, '*', 76);
    std::fprintf(out, "The origin (Ox, Oy, Oz) and normal vector (Nx, Ny, Nz) of each base-pair\n");
    std::fprintf(out, "       Note: A * denotes a non-WC base-pair (%5ld)\n\n", s);
    std::fprintf(out, "                Ox        Oy        Oz        Nx        Ny        Nz\n");
    for (long k = 1; k <= num_bp; ++k) {
        std::fprintf(out, " %2ld %c-%c%c ", k, bseq[k][1], bseq[k][2],
                     mark[static_cast<std::size_t>(k)]);
        for (long i = 1; i <= 3; ++i) std::fprintf(out, "%10.2f", obp[k][i]);
        for (long i = 1; i <= 3; ++i) std::fprintf(out, "%10.2f", nbp[k][i]);
        std::fprintf(out, "\n");
    }
    std::fprintf(out, "\n");

    // Frame tables.
    xa = DMatrix(1, num_bp, 1, 9), ya = DMatrix(1, num_bp, 1, 9);
    za = DMatrix(1, num_bp, 1, 9), org = DMatrix(1, num_bp, 1, 9);
    for (long k = 1; k <= num_bp; ++k) {
        const BaseRingFrame& f1 = fit1[static_cast<std::size_t>(k)];
        const BaseRingFrame& f2 = fit2[static_cast<std::size_t>(k)];
        store_frame(xa, ya, za, org, k, 1, f1.normal, f1.y, f1.origin);
        store_frame(xa, ya, za, org, k, 4, f2.normal, f2.y, f2.origin);
        store_frame(xa, ya, za, org, k, 7, nbp[k].data(), ybp[k].data(), obp[k].data());
    }
}

}  // namespace structure
