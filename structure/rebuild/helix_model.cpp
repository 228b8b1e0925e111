/*
 * Turns step or global parameters into one frame per base pair, then writes an all-atom or a block
 * model by placing local geometry in those frames. local_frames chains each step onto the previous
 * frame, while global_frames measures from a fixed axis; both fill HelixFrames in pair order. The
 * two writers share one path: place_rows fills a raw coordinate table, align_helix derives a
 * second table from it, and that one is written. Counts, letters, bonds and positions are checked
 * ahead of the output call, so a failed check stops through nrerror before it.
 */
#include "structure/rebuild/helix_model.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "structure/dialogue/console.hpp"
#include "structure/io/files.hpp"
#include "structure/numerics/limits.hpp"
#include "structure/numerics/vecmat.hpp"

namespace structure {

namespace {

// Rows first..first+num-1 of out = rows 1..num of local placed in a frame.
void place_rows(DMatrix& out, long first, const DMatrix& local, long num, DCRef origin,
                const DMatrix& rot) {
    // A local point (1, 0, 0) lands at origin plus column 1 of rot. out must already hold the
    // target rows: first = 11 with num = 5 fills rows 11 to 15.
    for (long i = 1; i <= num; ++i)
        for (long c = 1; c <= 3; ++c) {
            double sum = 0.0;
            for (long j = 1; j <= 3; ++j) sum += local[i][j] * rot[c][j];
            out[first + i - 1][c] = sum + origin[c];
        }
}

// The origins get their full size here, but the rotations only a reserve. They must be pushed in
// pair order so that rotations[k - 1] belongs to origins row k.
HelixFrames empty_frames(long num) {
    HelixFrames f;
    f.num = num;
    f.origins = DMatrix(1, num, 1, 3);
    f.rotations.reserve(static_cast<std::size_t>(num));
    return f;
}

}  // namespace

HelixFrames local_frames(long num, const DMatrix& step_par) {
    HelixFrames f = empty_frames(num);
    DMatrix rot(1, 3, 1, 3), rot_t(1, 3, 1, 3), t(1, 3, 1, 3), tm(1, 3, 1, 3);
    identity_dmatrix(rot, 3);
    double o[3] = {0.0, 0.0, 0.0}, d[3], rd[3];
    for (long k = 1; k <= num; ++k) {
        // The step from the previous pair, its displacement in the previous frame.
        stepfunc(t, tm, DRef(d, 1, 3), step_par[k]);
        // The displacement is given in the previous pair's frame, so it must be turned by rot
        // before rot takes in this step. Multiplying by the transpose as a row vector gives R d.
        tr_dmatrix(rot_t, rot, 3, 3);
        dvec_x_dmtx(DRef(rd, 1, 3), DCRef(d, 1, 3), rot_t, 3, 3, 3);
        for (long c = 0; c < 3; ++c) o[c] += rd[c];
        // rot is both factor and result, which works because mul_dmatrix sums into a scratch
        // matrix.
        mul_dmatrix(rot, rot, t, 3, 3, 3, 3);

        // Row 1 is applied like the others, so pair 1 stays at the building origin only when its
        // own row gives no displacement.
        for (long c = 1; c <= 3; ++c) f.origins[k][c] = o[c - 1];
        f.rotations.push_back(rot);
    }
    return f;
}

HelixFrames global_frames(long num, const DMatrix& glb_par) {
    HelixFrames f = empty_frames(num);
    DMatrix rz(1, 3, 1, 3), bend(1, 3, 1, 3), frame(1, 3, 1, 3);
    double height = 0.0, twist = 0.0;
    for (long k = 1; k <= num; ++k) {
        // Height and accumulated twist about the helix axis.
        height += glb_par[k][3];
        twist += glb_par[k][6];
        rotz(rz, twist);
        // The x and y displacements are taken from this row alone and do not carry over to later
        // pairs.
        const double local[3] = {glb_par[k][1], glb_par[k][2], height};
        for (long i = 1; i <= 3; ++i) {
            double sum = 0.0;
            for (long j = 1; j <= 3; ++j) sum += rz[i][j] * local[j - 1];
            f.origins[k][i] = sum;
        }

        // Inclination and tip: a bend about their axis in the turned frame.
        const double incl = glb_par[k][4], tip = glb_par[k][5];
        double axis[3];
        // The axis is written in the building frame from the turned x and y axes. An inclination
        // of 3 and a tip of 4 give a bend of 5 degrees about 3/5 x + 4/5 y.
        for (long i = 1; i <= 3; ++i) axis[i - 1] = incl * rz[i][1] + tip * rz[i][2];
        arbrot(bend, DCRef(axis, 1, 3), std::sqrt(incl * incl + tip * tip));
        // bend goes on the left because its axis is expressed in the building frame, after the
        // twist.
        mul_dmatrix(frame, bend, rz, 3, 3, 3, 3);
        f.rotations.push_back(frame);
    }
    return f;
}

// The letter is checked first because it chooses both the slot and the file name: 'C' uses slot 2
// and prefix_ + "C.pdb". The file is read only while the slot is empty. The returned reference
// points into this set, so it must not outlive it.
const StandardBase& StandardBaseSet::base(char letter, long pair) {
    if (letter < 'A' || letter > 'Z')
        nrerror("Base pair " + std::to_string(pair) + " has no base letter A..Z: '" +
                std::string(1, letter) + "'");
    auto& slot = bases_[static_cast<std::size_t>(letter - 'A')];
    if (!slot) slot = read_standard_base(prefix_ + letter + ".pdb");
    return *slot;
}

namespace {

// The atom tables of one model: names, residue letters, chains, numbers, coordinates.
struct AtomTables {
    explicit AtomTables(long n)
        : names(1, n, 0, 3), res_name(1, n), chain(1, n), res_num(1, n), xyz(1, n, 1, 3) {}
    CMatrix names;
    CVector res_name;
    CVector chain;
    LVector res_num;
    DMatrix xyz;
};

// Copies atoms 1..num of one base into rows first.. with their residue.
void label_rows(AtomTables& t, long first, long num, const CMatrix& names, char letter, char chain,
                long res_num) {
    for (long i = 0; i < num; ++i) {
        // Four bytes match the name columns 0..3. The source rows count from 1 and the target rows
        // from first.
        std::memcpy(t.names[first + i].data(), names[i + 1].data(), 4);
        t.res_name[first + i] = letter;
        t.chain[first + i] = chain;
        t.res_num[first + i] = res_num;
    }
}

void check_atoms(long count, const char* what) {
    if (count > kMaxAtoms)
        nrerror(std::string("The model has more than ") + std::to_string(kMaxAtoms) + " " + what);
}

}  // namespace

void write_atomic_model(long num, const CMatrix& strands, const DMatrix& bppar,
                        const HelixFrames& frames, long xdir, const std::string& prefix,
                        const std::string& outpath, PairConvention convention) {
    // Atom counts: strand I first, then strand II from pair num down to 1.
    StandardBaseSet set(prefix);
    // A first pass over the letters, needed because the tables are sized before they are filled.
    // It also loads the bases, so the second pass finds them in the set, and a bad letter stops
    // the work before any pair is built.
    long num1 = 0, num2 = 0;
    for (long k = 1; k <= num; ++k) {
        num1 += set.base(strands[1][k - 1], k).num;
        num2 += set.base(strands[2][k - 1], k).num;
    }
    check_atoms(num1, "atoms in strand I");
    check_atoms(num2, "atoms in strand II");
    AtomTables model(num1 + num2);

    // Every pair in its own frame, then placed in the model.
    CMatrix name1, name2;
    DMatrix xyz1, xyz2;
    long next1 = 1, end2 = num1 + num2;
    for (long k = 1; k <= num; ++k) {
        const char b1 = strands[1][k - 1], b2 = strands[2][k - 1];
        long n1 = 0, n2 = 0;
        set_bp(n1, n2, name1, name2, xyz1, xyz2, set.base(b1, k), set.base(b2, k), bppar[k], xdir,
               convention);
        const DMatrix& rot = frames.rotations[static_cast<std::size_t>(k - 1)];
        place_rows(model.xyz, next1, xyz1, n1, frames.origins[k], rot);
        label_rows(model, next1, n1, name1, b1, 'A', k);
        next1 += n1;
        place_rows(model.xyz, end2 - n2 + 1, xyz2, n2, frames.origins[k], rot);
        // Numbers run on from strand I: for num = 10, pair 10 is residue 11 and pair 1 is residue
        // 20.
        label_rows(model, end2 - n2 + 1, n2, name2, b2, 'B', 2 * num - k + 1);
        end2 -= n2;
    }

    // Finite parameters far beyond any helix can still place atoms nowhere.
    const long total = num1 + num2;
    // Tested before the alignment, while a bad coordinate can still be traced to the residue that
    // produced it. isfinite rejects both NaN and infinity.
    for (long i = 1; i <= total; ++i)
        for (long c = 1; c <= 3; ++c)
            if (!std::isfinite(model.xyz[i][c]))
                nrerror("Residue " + std::to_string(model.res_num[i]) + " of the model has no " +
                        "finite position: the parameters are too large to build (" + outpath +
                        " not written)");
    DMatrix xyz(1, total, 1, 3);
    align_helix(xyz, model.xyz, total, frames.origins, num);

    // A long chain can leave the PDB coordinate field: move it inside.
    std::vector<std::string> remarks;
    const std::array<double, 3> shift = pdb_fitting_shift(total, xyz);
    // An exact zero shift means that nothing is moved and no remark or message is made. Otherwise
    // each atom gets the same shift, so the shape of the model is unchanged.
    if (shift != std::array<double, 3>{0.0, 0.0, 0.0}) {
        for (long i = 1; i <= total; ++i)
            for (long k = 1; k <= 3; ++k) xyz[i][k] += shift[k - 1];
        char text[128];
        std::snprintf(text, sizeof text, "MODEL TRANSLATED BY %.0f %.0f %.0f A TO FIT THE PDB FORMAT",
                      shift[0], shift[1], shift[2]);
        remarks.emplace_back(text);
        std::printf("%s: the model is moved by (%.0f, %.0f, %.0f) angstrom so that its coordinates "
                    "fit the PDB format\n",
                    outpath.c_str(), shift[0], shift[1], shift[2]);
    }
    wrtpdb(total, model.names, model.res_name, model.chain, model.res_num, xyz, outpath, remarks);
}

void write_block_model(const HelixFrames& frames, const std::string& outpath) {
    // The block file, below the data root.
    std::printf("\nGeometry data file name for the block (Dft BLOCK.alc): ");
    std::fflush(stdout);
    std::string name = read_stdin_str();
    if (name.empty()) name = "BLOCK.alc";
    const std::string path = velmora_path("/BaseGeo/" + name);
    long na = 0, nb = 0;
    // The counts come first because the tables for rdalc are sized from them.
    alc_counts(na, nb, path);
    if (na > kMaxBaseAtoms)
        nrerror("Block file " + path + " holds more than " + std::to_string(kMaxBaseAtoms) +
                " atoms");
    CMatrix names(1, na, 0, 2);
    LMatrix bonds(1, nb, 1, 2);
    DMatrix block(1, na, 1, 3);
    rdalc(na, nb, names, bonds, block, path);
    // A bond outside the block would become a bond to a neighbour after renumbering: with 8 atoms
    // per block, atom 9 of block 1 is the first atom of block 2.
    for (long i = 1; i <= nb; ++i)
        if (bonds[i][1] < 1 || bonds[i][1] > na || bonds[i][2] < 1 || bonds[i][2] > na)
            nrerror("Bond " + std::to_string(i) + " of " + path +
                    " joins an atom outside the block");

    // One block per pair, pair after pair, with the bonds renumbered.
    const long num = frames.num;
    // Dividing the limit avoids a product that could overflow, and the test on num avoids dividing
    // by zero. For 1,000,000 pairs the quotient is 5, so a block of 8 atoms is refused.
    if (num > 0 && (na > kMaxAtoms / num || nb > kMaxAtoms / num))
        nrerror("The block model has more than " + std::to_string(kMaxAtoms) + " atoms or bonds");
    CMatrix model_names(1, na * num, 0, 2);
    LMatrix model_bonds(1, nb * num, 1, 2);
    DMatrix model(1, na * num, 1, 3);
    for (long k = 1; k <= num; ++k) {
        // Offset of this block's atoms: with 8 atoms per block, pair 3 has offset 16, fills rows
        // 17..24, and its bond 1-2 becomes 17-18.
        const long first = (k - 1) * na;
        place_rows(model, first + 1, block, na, frames.origins[k],
                   frames.rotations[static_cast<std::size_t>(k - 1)]);
        for (long i = 1; i <= na; ++i)
            std::memcpy(model_names[first + i].data(), names[i].data(), 3);
        for (long i = 1; i <= nb; ++i) {
            model_bonds[(k - 1) * nb + i][1] = bonds[i][1] + first;
            model_bonds[(k - 1) * nb + i][2] = bonds[i][2] + first;
        }
    }

    DMatrix xyz(1, na * num, 1, 3);
    // Only coordinates change here; bonds refer to atom numbers and stay valid.
    align_helix(xyz, model, na * num, frames.origins, num);
    wrtalc(na * num, nb * num, model_names, model_bonds, xyz, outpath);
}

}  // namespace structure
