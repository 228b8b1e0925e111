// Double-helix models for the analysis tests, built from the shipped
// standard bases (data/structure/BaseGeo/NDB96_*.pdb) by the frame chaining
// of the local rebuild: pair k is set_bp in its own frame placed at
// o_k = o_(k-1) + R_(k-1) d, R_k = R_(k-1) T with (T, Tm, d) = stepfunc of
// step k. Strand I is listed pair 1..N (residues 1..N), strand II from pair N
// down to 1 (residues N+1..2N), so both strands run 5' to 3'.
#pragma once

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "structure/analysis/axis.hpp"
#include "structure/analysis/frames.hpp"
#include "structure/analysis/input.hpp"
#include "structure/analysis/lists.hpp"
#include "structure/analysis/local.hpp"
#include "structure/io/files.hpp"
#include "structure/geometry/geometry.hpp"
#include "structure/numerics/vecmat.hpp"
#include "tests/support/files.hpp"

namespace helixtest {

using Row6 = std::array<double, 6>;

/// The uniform B-DNA step: rise 3.38 angstrom, twist 36 degrees.
inline constexpr Row6 kBStep = {0, 0, 3.38, 0, 0, 36};

struct Atom {
    std::string name;  // three characters, e.g. "C1'"
    char letter = 'A';
    char chain = 'A';
    long res = 0;
    double xyz[3] = {0, 0, 0};
};

inline char complement(char b) {
    return b == 'A' ? 'T' : b == 'T' ? 'A' : b == 'G' ? 'C' : 'G';
}

inline std::string base_prefix() {
    return (testsupport::data_dir() / "structure" / "BaseGeo" / "NDB96_").string();
}

/// The model of the sequence (strand I, 5' to 3') with steps[k - 1] the step
/// from pair k to k + 1 and bp[k - 1] the base-pair parameters of pair k
/// (zero when absent). Pairs listed in flip_ii have their strand-II residue
/// turned over (180 degrees about the pair's y axis).
inline std::vector<Atom> build_model(const std::string& seq, const std::vector<Row6>& steps,
                                     const std::vector<Row6>& bp = {},
                                     const std::vector<long>& flip_ii = {}) {
    using namespace structure;
    const long n = static_cast<long>(seq.size());
    std::vector<Atom> strand1;
    std::vector<std::vector<Atom>> strand2(static_cast<std::size_t>(n));
    DMatrix r(1, 3, 1, 3), t(1, 3, 1, 3), tm(1, 3, 1, 3);
    identity_dmatrix(r, 3);
    double o[3] = {0, 0, 0};
    for (long k = 1; k <= n; ++k) {
        // Frame of pair k from the step before it.
        if (k > 1) {
            DVector step(1, 6), d(1, 3);
            for (long j = 1; j <= 6; ++j) step[j] = steps[static_cast<std::size_t>(k - 2)][j - 1];
            stepfunc(t, tm, d, step);
            for (long i = 1; i <= 3; ++i)
                o[i - 1] += r[i][1] * d[1] + r[i][2] * d[2] + r[i][3] * d[3];
            DMatrix rt(1, 3, 1, 3);
            mul_dmatrix(rt, r, t, 3, 3, 3, 3);
            r = rt;
        }

        // The pair in its frame, placed.
        DVector bprow(1, 6);
        if (!bp.empty())
            for (long j = 1; j <= 6; ++j) bprow[j] = bp[static_cast<std::size_t>(k - 1)][j - 1];
        long n1 = 0, n2 = 0;
        CMatrix name1, name2;
        DMatrix xyz1, xyz2;
        const char b1 = seq[static_cast<std::size_t>(k - 1)], b2 = complement(b1);
        set_bp(n1, n2, name1, name2, xyz1, xyz2, std::string{b1, b2}, bprow, 0, base_prefix());
        for (long f : flip_ii)
            if (f == k)
                for (long i = 1; i <= n2; ++i) xyz2[i][1] = -xyz2[i][1], xyz2[i][3] = -xyz2[i][3];
        auto place = [&](const CMatrix& names, const DMatrix& xyz, long i, char letter, char chain,
                         long res) {
            Atom a;
            a.name = names[i].data();
            a.letter = letter, a.chain = chain, a.res = res;
            for (long c = 1; c <= 3; ++c)
                a.xyz[c - 1] =
                    o[c - 1] + r[c][1] * xyz[i][1] + r[c][2] * xyz[i][2] + r[c][3] * xyz[i][3];
            return a;
        };
        for (long i = 1; i <= n1; ++i) strand1.push_back(place(name1, xyz1, i, b1, 'A', k));
        for (long i = 1; i <= n2; ++i)
            strand2[static_cast<std::size_t>(k - 1)].push_back(
                place(name2, xyz2, i, b2, 'B', 2 * n - k + 1));
    }
    std::vector<Atom> atoms = strand1;
    for (long k = n; k >= 1; --k)
        for (const Atom& a : strand2[static_cast<std::size_t>(k - 1)]) atoms.push_back(a);
    return atoms;
}

/// A uniform helix: every step the same.
inline std::vector<Atom> uniform_model(const std::string& seq, const Row6& step) {
    return build_model(seq, std::vector<Row6>(seq.size() - 1, step));
}

/// The atoms as six-field lines.
inline std::string six_field_text(const std::vector<Atom>& atoms) {
    std::string text;
    char line[160];
    for (const Atom& a : atoms) {
        std::snprintf(line, sizeof line, "%s %c %ld %.6f %.6f %.6f\n", a.name.c_str(), a.letter,
                      a.res, a.xyz[0], a.xyz[1], a.xyz[2]);
        text += line;
    }
    return text;
}

/// The atoms as a PDB file (wrtpdb).
inline void write_pdb(const std::vector<Atom>& atoms, const std::string& path) {
    using namespace structure;
    const long n = static_cast<long>(atoms.size());
    CMatrix names(1, n, 0, 3);
    CVector res_name(1, n), chain(1, n);
    LVector res_num(1, n);
    DMatrix xyz(1, n, 1, 3);
    for (long i = 1; i <= n; ++i) {
        const Atom& a = atoms[static_cast<std::size_t>(i - 1)];
        std::snprintf(names[i].data(), 4, "%s", a.name.c_str());
        res_name[i] = a.letter, chain[i] = a.chain, res_num[i] = a.res;
        for (long c = 1; c <= 3; ++c) xyz[i][c] = a.xyz[c - 1];
    }
    wrtpdb(n, names, res_name, chain, res_num, xyz, path);
}

/// The lines of the PDB file that wrtpdb writes for the atoms.
inline std::vector<std::string> pdb_lines(const std::vector<Atom>& atoms) {
    testsupport::TempDir dir;
    write_pdb(atoms, dir.file("model.pdb"));
    return testsupport::read_lines(dir.file("model.pdb"));
}

/// Everything a routine writes to its output stream.
inline std::string capture(const std::function<void(std::FILE*)>& write) {
    // Closed also when `write` throws.
    struct Close {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    const std::unique_ptr<std::FILE, Close> file(std::tmpfile());
    std::FILE* fp = file.get();
    write(fp);
    std::fflush(fp);
    std::rewind(fp);
    std::string text;
    char buf[4096];
    for (std::size_t got; (got = std::fread(buf, 1, sizeof buf, fp)) > 0;) text.append(buf, got);
    return text;
}

/// The lines of a text.
inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(text.substr(start, nl - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

/// The index of the first line starting with `prefix` at or after `from`; -1 if none.
inline long find_line(const std::vector<std::string>& lines, const std::string& prefix,
                      long from = 0) {
    for (long i = from; i < static_cast<long>(lines.size()); ++i)
        if (lines[static_cast<std::size_t>(i)].rfind(prefix, 0) == 0) return i;
    return -1;
}

/// The tables of the analysis of one atom file, filled stage by stage.
struct Analysis {
    structure::LVector ry, res_num;
    structure::CMatrix names, bseq;
    structure::DMatrix xyz;
    structure::CVector res_name, chain;
    long num = 0, num_bp = 0;
    structure::LVector c1, rn9, p_list, o4, rc8, chi, backbone, sugar, base_list;
    long num_backbone = 0, num_base = 0;
    structure::DMatrix xa, ya, za, org, mst_frames, mst_orig, bp_par, phos, step_par;
    long dir_sum = 0;
    double mean_twist = 0.0;

    long p_count() const { return p_list.size() / 2; }

    /// get_data, get_list and set_str on the atom file at path.
    void input(const std::string& path, std::FILE* out) {
        structure::get_data(ry, names, bseq, xyz, res_name, chain, res_num, num, num_bp, path, out);
        lists_and_axis(out);
    }
    /// The same on atom lines in memory (e.g. converted from a PDB file).
    void input_lines(const std::vector<std::string>& lines, const std::string& name,
                     std::FILE* out) {
        structure::get_data_lines(ry, names, bseq, xyz, res_name, chain, res_num, num, num_bp,
                                  lines, name, out);
        lists_and_axis(out);
    }
    void lists_and_axis(std::FILE* out) {
        using namespace structure;
        get_list(c1, rn9, p_list, o4, rc8, chi, backbone, num_backbone, sugar, base_list, num_base,
                 ry, names, num_bp, num, xyz);
        check_p_residues(p_list, res_name, res_num, num, num_bp);
        set_str(xyz, c1, rn9, rc8, base_list, res_num, num_base, num, num_bp, out);
    }
    /// get_frame and VOLK_par (side file base + "volk").
    void frames(const std::string& base, std::FILE* out) {
        using namespace structure;
        get_frame(xa, ya, za, org, dir_sum, ry, rc8, num_bp, base_list, num_base, res_num, names,
                  xyz, bseq, out);
        VOLK_par(mst_frames, mst_orig, bp_par, phos, mean_twist, xa, ya, za, org, p_list, p_count(),
                 num_bp, bseq, xyz, base, out, &step_par);
    }
};

/// Writes the model as a six-field atom file in dir and returns its path.
inline std::string write_atom_file(const std::vector<Atom>& atoms, const std::filesystem::path& dir,
                                   const std::string& name = "model.atm") {
    const std::string path = (dir / name).string();
    testsupport::write_file(path, six_field_text(atoms));
    return path;
}

}  // namespace helixtest
