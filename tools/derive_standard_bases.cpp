// Derives the standard base geometry files NDB96_A.pdb, NDB96_C.pdb,
// NDB96_G.pdb and NDB96_T.pdb from the DNA of a crystal structure.
//
// For every Watson-Crick pair of the two DNA chains, both nucleotides are
// expressed in the base-pair frame that set_bp fits (origin at the C8/C6
// midpoint, y from the strand-II to the strand-I reference atom, z from the
// least-squares plane of both bases, x = y x z); the strand-II nucleotide is
// brought into the strand-I position by the 180 degree rotation about x.
// Every atom is then averaged over all instances of its base, and the
// averages are written with wrtpdb as the strand-I base of an ideal pair.
//
// Usage: derive_standard_bases <structure.pdb> <output directory> [chain I] [chain J]
// (chains I and J by default). Chain I, read 5' to 3', pairs with chain J
// read 3' to 5'.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "mc/base/program.hpp"
#include "structure/io/files.hpp"
#include "structure/geometry/geometry.hpp"
#include "structure/numerics/nrutil.hpp"

using namespace structure;

namespace {

// The sugar-phosphate atoms kept with every base, in the order written.
const char* const kBackbone[] = {"P  ", "O1P", "O2P", "O5'", "C5'", "C4'",
                                 "O4'", "C3'", "O3'", "C2'", "C1'"};

struct Residue {
    char letter;
    long first, last;  // atom rows in the structure
};

struct AtomSum {
    double sum[3] = {0.0, 0.0, 0.0};
    double sum_sq = 0.0;
    long count = 0;
};

// Per base letter: atom name -> running sums, plus the order of first sight.
struct BaseAverage {
    std::map<std::string, AtomSum> atoms;
    std::vector<std::string> base_order;
    long instances = 0;
};

std::string stored_name(const char* name) {
    if (std::strcmp(name, "OP1") == 0) return "O1P";
    if (std::strcmp(name, "OP2") == 0) return "O2P";
    return name;
}

bool kept(const std::string& name) {
    if (name[0] == 'H') return false;
    for (const char* b : kBackbone)
        if (name == b) return true;
    return is_base_atom(name.c_str());
}

// The base of a residue told by its atoms (the residue-name columns are not
// written alike by every source): N9 with N6 is A, N9 with O6 is G, N4 is C,
// O4 is T; '?' for anything else.
char base_letter(const Residue& r, const CMatrix& names) {
    bool n9 = false, n6 = false, o6 = false, n4 = false, o4 = false;
    for (long i = r.first; i <= r.last; ++i) {
        const char* name = names[i].data();
        n9 |= std::strcmp(name, "N9 ") == 0;
        n6 |= std::strcmp(name, "N6 ") == 0;
        o6 |= std::strcmp(name, "O6 ") == 0;
        n4 |= std::strcmp(name, "N4 ") == 0;
        o4 |= std::strcmp(name, "O4 ") == 0;
    }
    if (n9) return n6 ? 'A' : o6 ? 'G' : '?';
    return n4 ? 'C' : o4 ? 'T' : '?';
}

// The residues of one chain in file order: runs of atoms with one residue number.
std::vector<Residue> residues_of(char chain_id, long num, const CMatrix& names,
                                 const CVector& chain, const LVector& res_num) {
    std::vector<Residue> out;
    for (long i = 1; i <= num; ++i) {
        if (chain[i] != chain_id) continue;
        if (!out.empty() && out.back().last == i - 1 && res_num[i] == res_num[i - 1]) {
            out.back().last = i;
        } else {
            out.push_back({'?', i, i});
        }
    }
    for (auto& r : out) r.letter = base_letter(r, names);
    return out;
}

// The kept atoms of one residue, names mapped to the stored forms.
long collect(const Residue& r, const CMatrix& names, const DMatrix& xyz, CMatrix& out_names,
             DMatrix& out_xyz) {
    long n = 0;
    for (long i = r.first; i <= r.last; ++i) {
        const std::string name = stored_name(names[i].data());
        if (!kept(name)) continue;
        ++n;
        std::snprintf(out_names[n].data(), 4, "%s", name.c_str());
        for (long k = 1; k <= 3; ++k) out_xyz[n][k] = xyz[i][k];
    }
    return n;
}

double distance(const DMatrix& xyz, long a, const DMatrix& xyz2, long b) {
    double s = 0.0;
    for (long k = 1; k <= 3; ++k) s += (xyz[a][k] - xyz2[b][k]) * (xyz[a][k] - xyz2[b][k]);
    return std::sqrt(s);
}

long find(const CMatrix& names, long n, const char* key) {
    for (long i = 1; i <= n; ++i)
        if (std::strcmp(names[i].data(), key) == 0) return i;
    return 0;
}

bool complementary(char a, char b) {
    return (a == 'A' && b == 'T') || (a == 'T' && b == 'A') || (a == 'G' && b == 'C') ||
           (a == 'C' && b == 'G');
}

// The plane fit leaves the sign of z open. Turn the frame so that z follows
// strand I 5' to 3' (x then points into the major groove): z must point along
// (N1 - C2) x (C4 - N1) for a purine, (N3 - C2) x (C6 - N3) for a pyrimidine.
void orient_up(DMatrix& axes, long n, const CMatrix& names, const DMatrix& xyz, bool purine) {
    const long ring = find(names, n, purine ? "N1 " : "N3 ");
    const long c2 = find(names, n, "C2 ");
    const long far = find(names, n, purine ? "C4 " : "C6 ");
    if (ring == 0 || c2 == 0 || far == 0) return;
    double a[3], y[3], v[3];
    for (long k = 1; k <= 3; ++k) {
        a[k - 1] = xyz[ring][k] - xyz[c2][k];
        y[k - 1] = xyz[far][k] - xyz[ring][k];
    }
    v[0] = a[1] * y[2] - a[2] * y[1];
    v[1] = a[2] * y[0] - a[0] * y[2];
    v[2] = a[0] * y[1] - a[1] * y[0];
    if (v[0] * axes[1][3] + v[1] * axes[2][3] + v[2] * axes[3][3] >= 0.0) return;
    for (long k = 1; k <= 3; ++k) {
        axes[k][1] = -axes[k][1];
        axes[k][3] = -axes[k][3];
    }
}

// Adds one placed nucleotide to the average of its base.
void accumulate(BaseAverage& avg, long n, const CMatrix& names, const DMatrix& xyz) {
    ++avg.instances;
    for (long i = 1; i <= n; ++i) {
        const std::string name = names[i].data();
        auto [it, inserted] = avg.atoms.try_emplace(name);
        if (inserted && is_base_atom(name.c_str())) avg.base_order.push_back(name);
        for (long k = 1; k <= 3; ++k) it->second.sum[k - 1] += xyz[i][k];
        it->second.sum_sq += xyz[i][1] * xyz[i][1] + xyz[i][2] * xyz[i][2] + xyz[i][3] * xyz[i][3];
        ++it->second.count;
    }
}

// Writes the average of one base and reports its spread.
void write_average(char letter, const BaseAverage& avg, const std::string& dir) {
    std::vector<std::string> order;
    for (const char* b : kBackbone)
        if (avg.atoms.count(b) != 0) order.emplace_back(b);
    order.insert(order.end(), avg.base_order.begin(), avg.base_order.end());

    const long n = static_cast<long>(order.size());
    CMatrix names(1, n, 0, 3);
    CVector res_name(1, n), chain(1, n);
    LVector res_num(1, n);
    DMatrix xyz(1, n, 1, 3);
    double spread = 0.0;
    for (long i = 1; i <= n; ++i) {
        const AtomSum& a = avg.atoms.at(order[static_cast<std::size_t>(i - 1)]);
        std::snprintf(names[i].data(), 4, "%s", order[static_cast<std::size_t>(i - 1)].c_str());
        res_name[i] = letter;
        chain[i] = 'A';
        res_num[i] = 1;
        double m2 = 0.0;
        for (long k = 1; k <= 3; ++k) {
            xyz[i][k] = a.sum[k - 1] / static_cast<double>(a.count);
            m2 += xyz[i][k] * xyz[i][k];
        }
        spread += a.sum_sq / static_cast<double>(a.count) - m2;
    }
    const std::string path = dir + "/NDB96_" + letter + ".pdb";
    wrtpdb(n, names, res_name, chain, res_num, xyz, path);
    std::printf("%c: %ld instances, %ld atoms, rms spread %.3f A -> %s\n", letter, avg.instances, n,
                std::sqrt(spread / static_cast<double>(n)), path.c_str());
}

const mc::ProgramHelp kHelp{
    "derive_standard_bases",
    "usage: derive_standard_bases <structure.pdb> <output directory> [chain I] [chain J]",
    "Derives the standard bases BaseGeo/NDB96_{A,C,G,T}.pdb from the Watson-Crick\n"
    "pairs of a crystal structure (chains I and J by default)."};

// The whole derivation; structure errors go to the caller.
int derive(int argc, char** argv) {
    const std::string input = argv[1], outdir = argv[2];
    const char chain1 = (argc > 3) ? argv[3][0] : 'I';
    const char chain2 = (argc > 4) ? argv[4][0] : 'J';

    // The whole structure.
    const long capacity = pdb_atom_count(input);
    CMatrix names(1, capacity, 0, 3);
    CVector res_name(1, capacity), chain(1, capacity);
    LVector res_num(1, capacity);
    DMatrix xyz(1, capacity, 1, 3);
    long num = 0;
    rdpdb(num, names, res_name, chain, res_num, xyz, input);

    const auto strand1 = residues_of(chain1, num, names, chain, res_num);
    const auto strand2 = residues_of(chain2, num, names, chain, res_num);
    if (strand1.empty() || strand1.size() != strand2.size()) {
        std::fprintf(stderr, "derive_standard_bases: chains %c and %c of %s differ in length\n",
                     chain1, chain2, input.c_str());
        return 1;
    }

    std::map<char, BaseAverage> averages;
    CMatrix n1(1, 100, 0, 3), n2(1, 100, 0, 3);
    DMatrix x1(1, 100, 1, 3), x2(1, 100, 1, 3);
    long used = 0, skipped = 0;
    const std::size_t m = strand1.size();
    for (std::size_t k = 0; k < m; ++k) {
        // Pair k: a complementary pair with its central hydrogen bond formed.
        const Residue& r1 = strand1[k];
        const Residue& r2 = strand2[m - 1 - k];
        const long c1 = collect(r1, names, xyz, n1, x1);
        const long c2 = collect(r2, names, xyz, n2, x2);
        const bool purine1 = (r1.letter == 'A' || r1.letter == 'G');
        const long a = find(n1, c1, purine1 ? "N1 " : "N3 ");
        const long b = find(n2, c2, purine1 ? "N3 " : "N1 ");
        if (!complementary(r1.letter, r2.letter) || a == 0 || b == 0 ||
            distance(x1, a, x2, b) > 3.3) {
            ++skipped;
            continue;
        }
        ++used;

        // Both nucleotides in the pair frame, strand II turned into the strand-I place.
        double origin[3];
        DMatrix axes(1, 3, 1, 3);
        bp_frame(DRef(origin, 1, 3), axes, c1, n1, x1, c2, n2, x2, "pair " + std::to_string(k + 1));
        orient_up(axes, c1, n1, x1, purine1);
        for (int s = 0; s < 2; ++s) {
            DMatrix& x = s == 0 ? x1 : x2;
            const long c = s == 0 ? c1 : c2;
            for (long i = 1; i <= c; ++i) {
                double p[3], q[3];
                for (long j = 1; j <= 3; ++j) p[j - 1] = x[i][j] - origin[j - 1];
                for (long j = 1; j <= 3; ++j)
                    q[j - 1] = p[0] * axes[1][j] + p[1] * axes[2][j] + p[2] * axes[3][j];
                const double flip = (s == 0) ? 1.0 : -1.0;
                x[i][1] = q[0];
                x[i][2] = flip * q[1];
                x[i][3] = flip * q[2];
            }
        }
        accumulate(averages[r1.letter], c1, n1, x1);
        accumulate(averages[r2.letter], c2, n2, x2);
    }

    std::printf("%ld Watson-Crick pairs used, %ld pairs skipped\n", used, skipped);
    for (char letter : {'A', 'C', 'G', 'T'}) {
        if (averages.count(letter) == 0) {
            std::fprintf(stderr, "derive_standard_bases: no instance of base %c\n", letter);
            return 1;
        }
        write_average(letter, averages[letter], outdir);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto status = mc::answer_standard_option(argc, argv, kHelp)) return *status;
    if (argc < 3 || argc > 5) {
        std::fprintf(stderr, "%s\n", kHelp.usage);
        return 1;
    }
    return mc::run_main(kHelp.name, [argc, argv] { return derive(argc, argv); });
}
