#include "structure/analysis/axis.hpp"

#include <cmath>
#include <utility>
#include <vector>

#include "structure/analysis/common.hpp"
#include "structure/geometry/geometry.hpp"
#include "structure/numerics/linalg.hpp"
#include "structure/numerics/vecmat.hpp"

namespace structure {

namespace {

// The atom pairs (pair k, pair k + 1) of the four series C1' I, C1' II,
// N9/N1 I and N9/N1 II, for the steps that are not left out.
std::vector<std::pair<long, long>> step_atom_pairs(const LVector& c1, const LVector& rn9,
                                                   long num_bp, const ChainBreaks& breaks) {
    std::vector<std::pair<long, long>> ends;
    const long n2 = 2 * num_bp;
    for (const LVector* list : {&c1, &rn9})
        for (int strand = 0; strand < 2; ++strand)
            for (long k = 1; k < num_bp; ++k) {
                if (breaks.step_left_out(k)) continue;
                if (strand == 0)
                    ends.emplace_back((*list)[k], (*list)[k + 1]);
                else
                    ends.emplace_back((*list)[n2 - k + 1], (*list)[n2 - k]);
            }
    return ends;
}

// p <- R p for every atom.
void rotate_atoms(DMatrix& xyz, long num, const DMatrix& r) {
    for (long i = 1; i <= num; ++i) {
        double p[3];
        for (long a = 1; a <= 3; ++a)
            p[a - 1] = r[a][1] * xyz[i][1] + r[a][2] * xyz[i][2] + r[a][3] * xyz[i][3];
        for (long a = 1; a <= 3; ++a) xyz[i][a] = p[a - 1];
    }
}

// Frame of base pair 1 in the turned coordinates, brought perpendicular to z.
DMatrix first_pair_frame(const DMatrix& xyz, const LVector& rc8, const LVector& base_list,
                         const std::vector<Run>& bases, long num_bp) {
    // Plane normal of the first and the last base.
    const Run& b1 = bases.front();
    const Run& b2 = bases.back();
    const long m = (b1.last - b1.first + 1) + (b2.last - b2.first + 1);
    DMatrix pts(1, m, 1, 3);
    long row = 0;
    for (const Run* b : {&b1, &b2})
        for (long i = b->first; i <= b->last; ++i) {
            ++row;
            for (long k = 1; k <= 3; ++k) pts[row][k] = xyz[base_list[i]][k];
        }
    double normal[3], offset = 0.0;
    DVector dev(1, m);
    lsplane(DRef(normal, 1, 3), offset, dev, pts, m);

    // y from the strand-II to the strand-I reference atom, z, x.
    double y[3], z[3], x[3], d[3];
    diff3(DRef(d, 1, 3), xyz[rc8[1]], xyz[rc8[2 * num_bp]]);
    norm_dvector(DRef(y, 1, 3), DCRef(d, 1, 3), 3);
    vec_orth(DRef(z, 1, 3), DCRef(normal, 1, 3), DCRef(y, 1, 3));
    cross_dvector(DRef(x, 1, 3), DCRef(y, 1, 3), DCRef(z, 1, 3));
    DMatrix f1(1, 3, 1, 3);
    for (long k = 1; k <= 3; ++k) f1[k][1] = x[k - 1], f1[k][2] = y[k - 1], f1[k][3] = z[k - 1];

    // Tilt it about zhat x z1 so that z1 becomes zhat.
    const double zhat[3] = {0.0, 0.0, 1.0};
    double hinge[3];
    cross_dvector(DRef(hinge, 1, 3), DCRef(zhat, 1, 3), DCRef(z, 1, 3));
    DMatrix back(1, 3, 1, 3), f(1, 3, 1, 3);
    arbrot(back, DCRef(hinge, 1, 3), -magang(DCRef(zhat, 1, 3), DCRef(z, 1, 3)));
    mul_dmatrix(f, back, f1, 3, 3, 3, 3);
    return f;
}

// The axis point (cx, cy) equidistant in x and y from both ends of every
// step vector, by least squares; the ends' centroid when that is undetermined.
void axis_point(double c[2], const DMatrix& xyz, const std::vector<std::pair<long, long>>& ends) {
    DMatrix m(1, 2, 1, 2), inv(1, 2, 1, 2);
    double v[2] = {0.0, 0.0}, centroid[2] = {0.0, 0.0}, scale = 0.0;
    for (const auto& [a, b] : ends) {
        const double row[2] = {2.0 * (xyz[b][1] - xyz[a][1]), 2.0 * (xyz[b][2] - xyz[a][2])};
        const double dz = 2.0 * (xyz[b][3] - xyz[a][3]);
        scale += row[0] * row[0] + row[1] * row[1] + dz * dz;
        const double rhs = (xyz[b][1] * xyz[b][1] + xyz[b][2] * xyz[b][2]) -
                           (xyz[a][1] * xyz[a][1] + xyz[a][2] * xyz[a][2]);
        for (long i = 1; i <= 2; ++i) {
            for (long j = 1; j <= 2; ++j) m[i][j] += row[i - 1] * row[j - 1];
            v[i - 1] += row[i - 1] * rhs;
            centroid[i - 1] += (xyz[a][i] + xyz[b][i]) / (2.0 * static_cast<double>(ends.size()));
        }
    }
    // Step vectors (nearly) parallel to the axis leave the system singular.
    const double det = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    if (!(det > 1.0e-10 * scale * scale)) {
        c[0] = centroid[0], c[1] = centroid[1];
        return;
    }
    dinverse(m, 2, inv);
    for (long i = 1; i <= 2; ++i) c[i - 1] = inv[i][1] * v[0] + inv[i][2] * v[1];
}

}  // namespace

void set_str(DMatrix& xyz, const LVector& c1, const LVector& rn9, const LVector& rc8,
             const LVector& base_list, const LVector& res_num, long num_base, long num, long num_bp,
             std::FILE* out, const ChainBreaks& breaks) {
    if (num_bp < 2) nrerror("Not enough vectors to define helical axis!");
    const long n2 = 2 * num_bp;

    // Helix axis: normal of the plane through the tips of the step vectors.
    const std::vector<std::pair<long, long>> ends = step_atom_pairs(c1, rn9, num_bp, breaks);
    const long nv = static_cast<long>(ends.size());
    DMatrix vecs(1, nv, 1, 3);
    for (long i = 1; i <= nv; ++i) {
        const auto& [a, b] = ends[static_cast<std::size_t>(i - 1)];
        diff3(vecs[i], xyz[b], xyz[a]);
    }
    double axis[3], offset = 0.0;
    DVector dev(1, nv);
    lsplane(DRef(axis, 1, 3), offset, dev, vecs, nv);
    if (offset < 0.0)
        for (double& a : axis) a = -a;
    std::fprintf(out, "Helical axis: %9.3f%9.3f%9.3f\n\n", axis[0], axis[1], axis[2]);

    // Turn the axis onto +z.
    DMatrix r(1, 3, 1, 3);
    alignz(r, DCRef(axis, 1, 3));
    rotate_atoms(xyz, num, r);

    // Bases, and the frame of pair 1 perpendicular to the axis.
    const std::vector<Run> bases = base_runs(base_list, num_base, res_num);
    if (static_cast<long>(bases.size()) != n2)
        nrerror("Something wrong with naming in you PDB file!");
    const DMatrix f = first_pair_frame(xyz, rc8, base_list, bases, num_bp);

    // Axis position, level with pair 1's reference atoms.
    double c[3];
    axis_point(c, xyz, ends);
    c[2] = (xyz[rc8[1]][3] + xyz[rc8[n2]][3]) / 2.0;

    // Every atom relative to the axis point, in the frame F.
    const double origin[3] = {c[0], c[1], c[2]};
    for (long i = 1; i <= num; ++i) {
        double p[3];
        to_frame3(DRef(p, 1, 3), xyz[i], DCRef(origin, 1, 3), f);
        for (long k = 1; k <= 3; ++k) xyz[i][k] = p[k - 1];
    }
}

}  // namespace structure
