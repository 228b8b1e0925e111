#include "structure/geometry/geometry.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "mc/base/data_files.hpp"
#include "mc/base/program.hpp"
#include "structure/geometry/base_frames.hpp"
#include "structure/io/files.hpp"
#include "structure/numerics/decimal.hpp"
#include "structure/numerics/limits.hpp"
#include "structure/numerics/linalg.hpp"
#include "structure/numerics/vecmat.hpp"

namespace structure {

namespace {

const char* velmora_variable() {
    const char* root = std::getenv("VELMORA");
    return root != nullptr && root[0] != '\0' ? root : nullptr;
}

bool readable_file(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return false;
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr) return false;
    std::fclose(f);
    return true;
}

}  // namespace

std::string velmora_root() {
    const char* root = velmora_variable();
    return root != nullptr ? root : default_velmora_root();
}

std::string default_velmora_root() { return mc::data_directory().path + "/structure"; }

std::string structure_data_problem() {
    const std::string root = velmora_root();
    for (const char* file : kStructureDataFiles) {
        const std::string path = root + file;
        if (readable_file(path)) continue;
        const std::string folder =
            std::string("the data/structure folder of ") + mc::project_name();
        if (velmora_variable() != nullptr)
            return "VELMORA=" + root + " holds no structure data (no readable " + path +
                   "): it should point at " + folder + " (" + default_velmora_root() + ")";
        return "the structure data is missing (no readable " + path + "): set VELMORA to " +
               folder + ", or give the model data directory that holds it with --data DIR or " +
               mc::kDataVariable + "=DIR";
    }
    return "";
}

std::string velmora_path(const std::string& sub_path) {
    return velmora_root() + sub_path;
}

namespace {

// o = a b c for 3 x 3 matrices.
void mul3(DMatrix& o, const DMatrix& a, const DMatrix& b, const DMatrix& c) {
    DMatrix ab(1, 3, 1, 3);
    mul_dmatrix(ab, a, b, 3, 3, 3, 3);
    mul_dmatrix(o, ab, c, 3, 3, 3, 3);
}

// o = m v for a 3 x 3 matrix and a 3-vector, summed in ascending column order.
void mul_mv(DRef o, const DMatrix& m, DCRef v) {
    double t[3];
    for (long i = 1; i <= 3; ++i) {
        double sum = 0.0;
        for (long j = 1; j <= 3; ++j) sum += m[i][j] * v[j];
        t[i - 1] = sum;
    }
    for (long i = 1; i <= 3; ++i) o[i] = t[i - 1];
}

}  // namespace

void bpfunc(DMatrix& r, DRef o, DCRef bp) {
    // Bending angle and the direction of its hinge, signed about y.
    const double buckle = bp[4], propeller = bp[5], opening = bp[6];
    const double gamma = std::sqrt(buckle * buckle + opening * opening);
    const double v[3] = {buckle, 0.0, opening}, xaxis[3] = {1.0, 0.0, 0.0},
                 yaxis[3] = {0.0, 1.0, 0.0};
    const double a = vec_ang(DCRef(v, 1, 3), DCRef(xaxis, 1, 3), DCRef(yaxis, 1, 3));

    // R = Ry(p/2 - a) Rx(gamma) Ry(p/2 + a); middle frame Ry(p/2 - a) Rx(gamma/2) Ry(a).
    DMatrix ry1(1, 3, 1, 3), rx(1, 3, 1, 3), ry2(1, 3, 1, 3), mid(1, 3, 1, 3);
    roty(ry1, propeller / 2.0 - a);
    rotx(rx, gamma);
    roty(ry2, propeller / 2.0 + a);
    mul3(r, ry1, rx, ry2);
    rotx(rx, gamma / 2.0);
    roty(ry2, a);
    mul3(mid, ry1, rx, ry2);

    // Origin: the displacement along the middle frame's axes.
    const double shift[3] = {bp[1], bp[2], bp[3]};
    mul_mv(o, mid, DCRef(shift, 1, 3));
}

void stepfunc(DMatrix& t, DMatrix& tm, DRef d, DCRef step) {
    // Bending angle and the direction of its hinge, signed about z.
    const double tilt = step[4], roll = step[5], twist = step[6];
    const double gamma = std::sqrt(tilt * tilt + roll * roll);
    const double v[3] = {tilt, roll, 0.0}, yaxis[3] = {0.0, 1.0, 0.0}, zaxis[3] = {0.0, 0.0, 1.0};
    const double phi = vec_ang(DCRef(v, 1, 3), DCRef(yaxis, 1, 3), DCRef(zaxis, 1, 3));

    // T = Rz(tw/2 - phi) Ry(gamma) Rz(tw/2 + phi); Tm = Rz(tw/2 - phi) Ry(gamma/2) Rz(phi).
    DMatrix rz1(1, 3, 1, 3), ry(1, 3, 1, 3), rz2(1, 3, 1, 3);
    rotz(rz1, twist / 2.0 - phi);
    roty(ry, gamma);
    rotz(rz2, twist / 2.0 + phi);
    mul3(t, rz1, ry, rz2);
    roty(ry, gamma / 2.0);
    rotz(rz2, phi);
    mul3(tm, rz1, ry, rz2);

    // Displacement along the mid-step axes.
    const double shift[3] = {step[1], step[2], step[3]};
    mul_mv(d, tm, DCRef(shift, 1, 3));
}

bool is_base_atom(const char* name) {
    if (name[0] == 'H' || name[0] == 'P') return false;
    if (name[0] == '\0' || name[1] == '\0') return true;
    return name[2] != '\'' && name[2] != 'P';
}

namespace {

// Row of the reference atom: "C8 " of a purine (exactly one "N9 "), else "C6 ".
long reference_atom(long num, const CMatrix& names, const std::string& label) {
    LVector idx(1, num);
    long count = 0;
    str_idx(count, idx, names, "N9 ", num);
    const char* key = (count == 1) ? "C8 " : "C6 ";
    str_idx(count, idx, names, key, num);
    if (count == 0) nrerror("Base " + label + " has no reference atom " + key);
    return idx[1];
}

}  // namespace

void bp_frame(DRef origin, DMatrix& axes, long num1, const CMatrix& names1, const DMatrix& xyz1,
              long num2, const CMatrix& names2, const DMatrix& xyz2, const std::string& label) {
    // y from the strand-II to the strand-I reference atom; origin between them.
    const long r1 = reference_atom(num1, names1, "I of " + label);
    const long r2 = reference_atom(num2, names2, "II of " + label);
    double y[3], z[3], x[3], diff[3];
    for (long k = 1; k <= 3; ++k) {
        diff[k - 1] = xyz1[r1][k] - xyz2[r2][k];
        origin[k] = (xyz1[r1][k] + xyz2[r2][k]) / 2.0;
    }
    norm_dvector(DRef(y, 1, 3), DCRef(diff, 1, 3), 3);

    // Plane normal of the base atoms, strand I first.
    DMatrix base(1, num1 + num2, 1, 3);
    long m = 0;
    for (long i = 1; i <= num1; ++i)
        if (is_base_atom(names1[i].data())) {
            ++m;
            for (long k = 1; k <= 3; ++k) base[m][k] = xyz1[i][k];
        }
    for (long i = 1; i <= num2; ++i)
        if (is_base_atom(names2[i].data())) {
            ++m;
            for (long k = 1; k <= 3; ++k) base[m][k] = xyz2[i][k];
        }
    double normal[3], offset = 0.0;
    DVector deviations(1, m);
    lsplane(DRef(normal, 1, 3), offset, deviations, base, m);

    // z orthogonal to y, x = y x z.
    vec_orth(DRef(z, 1, 3), DCRef(normal, 1, 3), DCRef(y, 1, 3));
    cross_dvector(DRef(x, 1, 3), DCRef(y, 1, 3), DCRef(z, 1, 3));
    for (long k = 1; k <= 3; ++k) {
        axes[k][1] = x[k - 1];
        axes[k][2] = y[k - 1];
        axes[k][3] = z[k - 1];
    }
}

namespace {

// Re-expresses atoms 1..num relative to origin in the frame of axes.
void to_frame(DMatrix& xyz, long num, DCRef origin, const DMatrix& axes) {
    for (long i = 1; i <= num; ++i) {
        double p[3];
        for (long k = 1; k <= 3; ++k) p[k - 1] = xyz[i][k] - origin[k];
        for (long c = 1; c <= 3; ++c)
            xyz[i][c] = p[0] * axes[1][c] + p[1] * axes[2][c] + p[2] * axes[3][c];
    }
}

// True for a base that holds exactly one atom named "N9 ".
bool is_purine(long num, const CMatrix& names) {
    LVector idx(1, num);
    long count = 0;
    str_idx(count, idx, names, "N9 ", num);
    return count == 1;
}

// Strand I placed on strand II by the base-pair parameters, counted from the
// standard pair: the strand-I base moved by bpfunc in the pair's building frame.
void place_on_ideal_pair(long num1, DMatrix& xyz1, DCRef bppar) {
    DMatrix r(1, 3, 1, 3);
    double o[3];
    bpfunc(r, DRef(o, 1, 3), bppar);
    for (long i = 1; i <= num1; ++i) {
        double p[3];
        mul_mv(DRef(p, 1, 3), r, xyz1[i]);
        for (long k = 1; k <= 3; ++k) xyz1[i][k] = p[k - 1] + o[k - 1];
    }
}

// Strand I placed on strand II by the base-pair parameters as the analysis
// measures them: the ring frame of the strand-I base is set at bpfunc's
// placement relative to the ring frame of the strand-II base.
void place_on_ring_frames(long num1, const CMatrix& name1, DMatrix& xyz1, long num2,
                          const CMatrix& name2, const DMatrix& xyz2, DCRef bppar,
                          const std::string& label) {
    const BaseRingFrame f1 =
        base_ring_frame(num1, name1, xyz1, is_purine(num1, name1), true, "Base I of " + label);
    const BaseRingFrame f2 =
        base_ring_frame(num2, name2, xyz2, is_purine(num2, name2), false, "Base II of " + label);
    DMatrix r1(1, 3, 1, 3), r2(1, 3, 1, 3), r(1, 3, 1, 3), target(1, 3, 1, 3);
    ring_axes(r1, f1);
    ring_axes(r2, f2);
    double o[3], offset[3];
    bpfunc(r, DRef(o, 1, 3), bppar);
    mul_dmatrix(target, r2, r, 3, 3, 3, 3);
    mul_mv(DRef(offset, 1, 3), r2, DCRef(o, 1, 3));

    // p -> o2 + R2 o + (R2 R) R1' (p - o1).
    for (long i = 1; i <= num1; ++i) {
        double local[3], p[3];
        for (long c = 1; c <= 3; ++c) {
            double sum = 0.0;
            for (long k = 1; k <= 3; ++k) sum += r1[k][c] * (xyz1[i][k] - f1.origin[k - 1]);
            local[c - 1] = sum;
        }
        mul_mv(DRef(p, 1, 3), target, DCRef(local, 1, 3));
        for (long k = 1; k <= 3; ++k) xyz1[i][k] = f2.origin[k - 1] + offset[k - 1] + p[k - 1];
    }
}

// Places a pair of bases read from their files: strand II as the dyad
// partner, strand I by the base-pair parameters in the given convention,
// both in the pair's frame.
void place_pair(long num1, long num2, CMatrix& name1, CMatrix& name2, DMatrix& xyz1,
                DMatrix& xyz2, DCRef bppar, const std::string& label, PairConvention convention) {
    // Strand II becomes the dyad partner of the standard base.
    for (long i = 1; i <= num2; ++i) {
        xyz2[i][2] = -xyz2[i][2];
        xyz2[i][3] = -xyz2[i][3];
    }
    if (convention == PairConvention::kRingFrames)
        place_on_ring_frames(num1, name1, xyz1, num2, name2, xyz2, bppar, label);
    else
        place_on_ideal_pair(num1, xyz1, bppar);

    // Both bases in the frame of the pair.
    double origin[3];
    DMatrix axes(1, 3, 1, 3);
    bp_frame(DRef(origin, 1, 3), axes, num1, name1, xyz1, num2, name2, xyz2, label);
    to_frame(xyz1, num1, DCRef(origin, 1, 3), axes);
    to_frame(xyz2, num2, DCRef(origin, 1, 3), axes);
}

// A copy of a standard base in tables of 100 atoms.
void copy_base(long& num, CMatrix& names, DMatrix& xyz, const StandardBase& base) {
    if (names.rows() < kMaxBaseAtoms || names.row_lo() != 1 || names.col_hi() < 3)
        names = CMatrix(1, kMaxBaseAtoms, 0, 3);
    if (xyz.rows() < kMaxBaseAtoms || xyz.row_lo() != 1) xyz = DMatrix(1, kMaxBaseAtoms, 1, 3);
    num = base.num;
    for (long i = 1; i <= num; ++i) {
        std::memcpy(names[i].data(), base.names[i].data(), 4);
        for (long k = 1; k <= 3; ++k) xyz[i][k] = base.xyz[i][k];
    }
}

void check_selector(long xdir) {
    if (xdir != 0) nrerror("Unknown orientation selector " + std::to_string(xdir));
}

}  // namespace

StandardBase read_standard_base(const std::string& path) {
    StandardBase base;
    base.names = CMatrix(1, kMaxBaseAtoms, 0, 3);
    base.xyz = DMatrix(1, kMaxBaseAtoms, 1, 3);
    base.path = path;
    CVector res_name(1, kMaxBaseAtoms), chain(1, kMaxBaseAtoms);
    LVector res_num(1, kMaxBaseAtoms);
    rdpdb(base.num, base.names, res_name, chain, res_num, base.xyz, path);
    return base;
}

void set_bp(long& num1, long& num2, CMatrix& name1, CMatrix& name2, DMatrix& xyz1, DMatrix& xyz2,
            const StandardBase& base1, const StandardBase& base2, DCRef bppar, long xdir,
            PairConvention convention) {
    check_selector(xdir);
    copy_base(num1, name1, xyz1, base1);
    copy_base(num2, name2, xyz2, base2);
    place_pair(num1, num2, name1, name2, xyz1, xyz2, bppar,
               "pair (" + base1.path + ", " + base2.path + ")", convention);
}

void set_bp(long& num1, long& num2, CMatrix& name1, CMatrix& name2, DMatrix& xyz1, DMatrix& xyz2,
            const std::string& bp, DCRef bppar, long xdir, const std::string& prefix) {
    if (bp.size() < 2) nrerror("A base pair needs two letters: " + bp);
    check_selector(xdir);
    const StandardBase base1 = read_standard_base(prefix + bp[0] + ".pdb");
    const StandardBase base2 = read_standard_base(prefix + bp[1] + ".pdb");
    copy_base(num1, name1, xyz1, base1);
    copy_base(num2, name2, xyz2, base2);
    place_pair(num1, num2, name1, name2, xyz1, xyz2, bppar,
               "pair " + bp.substr(0, 2) + " (" + base1.path + ", " + base2.path + ")",
               PairConvention::kIdealPair);
}

namespace {

// Reads a pair name and its six parameters into row.
void read_pair(std::FILE* fp, const char* name, const char* message, double* row,
               const std::string& path) {
    char token[kMaxLine + 1];
    if (std::fscanf(fp, "%511s", token) != 1) nrerror(message);
    upper(token, static_cast<long>(std::strlen(token)));
    if (std::strcmp(token, name) != 0) nrerror(message);
    std::string word;
    for (int k = 1; k <= 6; ++k)
        if (!read_word(fp, word, path) || !parse_decimal(word, row[k]))
            nrerror(std::string("Six base-pair parameters of ") + name +
                    " (finite decimal numbers) expected in " + path);
}

}  // namespace

void set_bppar(DMatrix& bppar, long num_bp, const CMatrix& strands) {
    if (num_bp > bppar.row_hi() || num_bp > strands.col_hi() + 1 || bppar.col_hi() < 6)
        nrerror("set_bppar: " + std::to_string(num_bp) +
                " base pairs exceed the parameter table or the strand strings");
    // The parameters of A-T and G-C; T-A and C-G with shear and buckle negated.
    const std::string path = velmora_path("/BaseGeo/BPflat.dat");
    File fp = open_file(path, "r");
    std::string header;
    read_line(fp.get(), header, path);
    double at[7], gc[7], ta[7], cg[7];
    read_pair(fp.get(), "A-T", "The first bp should be A-T!", at, path);
    read_pair(fp.get(), "G-C", "The second bp should be G-C!", gc, path);
    fp.reset();
    for (int k = 1; k <= 6; ++k) {
        const double sign = (k == 1 || k == 4) ? -1.0 : 1.0;
        ta[k] = sign * at[k];
        cg[k] = sign * gc[k];
    }

    // Rows by the strand-I letter of each pair.
    for (long i = 1; i <= num_bp; ++i) {
        const char base = strands[1][i - 1];
        const double* row = (base == 'A') ? at : (base == 'T') ? ta : (base == 'G') ? gc : cg;
        for (long k = 1; k <= 6; ++k) bppar[i][k] = row[k];
    }
}

namespace {

// S turns the unit axis u about z into the y-z plane; A then turns it onto +z.
void align_parts(DMatrix& s, DMatrix& a, DCRef u) {
    const double b = std::sqrt(u[1] * u[1] + u[2] * u[2]);
    identity_dmatrix(s, 3);
    if (b > 1.0e-7) {
        s[1][1] = u[2] / b, s[1][2] = -u[1] / b;
        s[2][1] = u[1] / b, s[2][2] = u[2] / b;
    }
    identity_dmatrix(a, 3);
    a[2][2] = u[3], a[2][3] = -b;
    a[3][2] = b, a[3][3] = u[3];
}

}  // namespace

void arbrot(DMatrix& r, DCRef axis, double angle) {
    double u[3];
    if (mag_dvector(axis, 3) <= 1.0e-7) {
        identity_dmatrix(r, 3);
        return;
    }
    norm_dvector(DRef(u, 1, 3), axis, 3);

    // R = S' A' Rz(angle) A S.
    DMatrix s(1, 3, 1, 3), a(1, 3, 1, 3), st(1, 3, 1, 3), at(1, 3, 1, 3), rz(1, 3, 1, 3);
    DMatrix as(1, 3, 1, 3), left(1, 3, 1, 3);
    align_parts(s, a, DCRef(u, 1, 3));
    tr_dmatrix(st, s, 3, 3);
    tr_dmatrix(at, a, 3, 3);
    rotz(rz, angle);
    mul3(left, st, at, rz);
    mul_dmatrix(as, a, s, 3, 3, 3, 3);
    mul_dmatrix(r, left, as, 3, 3, 3, 3);
}

void alignz(DMatrix& r, DCRef v) {
    double u[3];
    if (mag_dvector(v, 3) <= 1.0e-7) {
        identity_dmatrix(r, 3);
        return;
    }
    norm_dvector(DRef(u, 1, 3), v, 3);
    DMatrix s(1, 3, 1, 3), a(1, 3, 1, 3);
    align_parts(s, a, DCRef(u, 1, 3));
    mul_dmatrix(r, a, s, 3, 3, 3, 3);
}

void align_helix(DMatrix& xyz_out, const DMatrix& xyz_in, long num, const DMatrix&, long) {
    duplicate_dmtx(xyz_out, xyz_in, num, 3);
}

long get_xdir(double) {
    return 0;
}

}  // namespace structure
