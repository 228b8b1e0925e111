/*
 * Turns the atoms of one base into a ring frame in two stages: base_ring_frame finds the origin,
 * the ring axis y and a plane normal with a settled sign, and ring_axes then makes orthogonal axes
 * of y and that normal. The normal is only near-perpendicular to y until the second stage.
 */
#include "structure/geometry/base_frames.hpp"

#include <cstring>

#include "structure/geometry/geometry.hpp"
#include "structure/numerics/linalg.hpp"
#include "structure/numerics/vecmat.hpp"

namespace structure {

BaseRingFrame base_ring_frame(long num, const CMatrix& names, const DMatrix& xyz, bool purine,
                              bool strand_one, const std::string& label) {
    // The first atom of each ring name.
    static const char* const kRing[6] = {"N1 ", "C2 ", "N3 ", "C4 ", "C5 ", "C6 "};
    long ring[6] = {0, 0, 0, 0, 0, 0};
    // Counting down lets the lowest row of a repeated name be written last; 0 stays for a name not
    // found, as rows start at 1.
    for (long i = num; i >= 1; --i)
        for (int r = 0; r < 6; ++r)
            if (std::strcmp(names[i].data(), kRing[r]) == 0) ring[r] = i;
    for (int r = 0; r < 6; ++r)
        if (ring[r] == 0)
            nrerror(label + " has no ring atom " + std::string(kRing[r], 2));

    // Purine: N1 and C4; pyrimidine: N3 and C6; C2 gives the sense.
    const long n = purine ? ring[0] : ring[2];
    const long c = purine ? ring[3] : ring[5];
    const long c2 = ring[1];
    BaseRingFrame f;
    double d[3], a[3];
    for (long k = 1; k <= 3; ++k) {
        // For the same atoms strand II reverses both y and the sense, and so the normal; x = y x z
        // is then the same on both strands.
        d[k - 1] = strand_one ? xyz[c][k] - xyz[n][k] : xyz[n][k] - xyz[c][k];
        a[k - 1] = strand_one ? xyz[n][k] - xyz[c2][k] : xyz[c2][k] - xyz[n][k];
        f.origin[k - 1] = (xyz[n][k] + xyz[c][k]) / 2.0;
    }
    norm_dvector(DRef(f.y, 1, 3), DCRef(d, 1, 3), 3);
    if (strand_one)
        cross_dvector(DRef(f.sense, 1, 3), DCRef(a, 1, 3), DCRef(f.y, 1, 3));
    else
        cross_dvector(DRef(f.sense, 1, 3), DCRef(f.y, 1, 3), DCRef(a, 1, 3));

    // Plane normal of the base atoms, on the side of the sense.
    DMatrix pts(1, num, 1, 3);
    // Only rows 1..m of pts are filled, so the fit is given m, not num.
    long m = 0;
    for (long i = 1; i <= num; ++i)
        if (is_base_atom(names[i].data())) {
            ++m;
            for (long k = 1; k <= 3; ++k) pts[m][k] = xyz[i][k];
        }
    double offset = 0.0;
    DVector dev(1, m);
    lsplane(DRef(f.normal, 1, 3), offset, dev, pts, m);
    // A fitted plane leaves the sign of its normal open; the sense, whose length doesn't matter
    // here, settles it.
    if (dot_dvector(DCRef(f.sense, 1, 3), DCRef(f.normal, 1, 3), 3) < 0.0)
        for (double& v : f.normal) v = -v;
    return f;
}

void ring_axes(DMatrix& r, const BaseRingFrame& f) {
    double z[3], x[3];
    // y is kept exactly and the normal gives way: y = (0, 1, 0) with normal (0, 0.6, 0.8) gives z
    // = (0, 0, 1) and x = (1, 0, 0).
    vec_orth(DRef(z, 1, 3), DCRef(f.normal, 1, 3), DCRef(f.y, 1, 3));
    cross_dvector(DRef(x, 1, 3), DCRef(f.y, 1, 3), DCRef(z, 1, 3));
    for (long i = 1; i <= 3; ++i) {
        r[i][1] = x[i - 1];
        r[i][2] = f.y[i - 1];
        r[i][3] = z[i - 1];
    }
}

}  // namespace structure
