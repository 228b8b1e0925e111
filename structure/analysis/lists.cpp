#include "structure/analysis/lists.hpp"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "structure/analysis/common.hpp"
#include "structure/dialogue/console.hpp"
#include "structure/geometry/geometry.hpp"

namespace structure {

namespace {

// Which atoms a name search covers.
enum class Group { all, purine, pyrimidine };

// Atom numbers (ascending) of the atoms of a group named key.
std::vector<long> named(const CMatrix& names, const LVector& ry, long num, const char* key,
                        Group group) {
    std::vector<long> found;
    for (long i = 1; i <= num; ++i) {
        if (group == Group::purine && ry[i] != 1) continue;
        if (group == Group::pyrimidine && ry[i] == 1) continue;
        if (std::strcmp(names[i].data(), key) == 0) found.push_back(i);
    }
    return found;
}

LVector to_lvector(const std::vector<long>& v) {
    LVector out(1, static_cast<long>(v.size()));
    for (std::size_t i = 0; i < v.size(); ++i) out[static_cast<long>(i) + 1] = v[i];
    return out;
}

// One atom per residue: the purine atom of one name, the pyrimidine atom of
// another, in residue order. A count other than 2N stops with `message`.
LVector per_residue(const CMatrix& names, const LVector& ry, long num, long num_bp,
                    const char* purine_key, const char* pyrimidine_key, const char* message) {
    std::vector<long> r = named(names, ry, num, purine_key, Group::purine);
    const std::vector<long> y = named(names, ry, num, pyrimidine_key, Group::pyrimidine);
    if (static_cast<long>(r.size() + y.size()) != 2 * num_bp) nrerror(message);
    std::vector<long> joined;
    std::size_t a = 0, b = 0;
    while (a < r.size() || b < y.size())
        joined.push_back((b == y.size() || (a < r.size() && r[a] < y[b])) ? r[a++] : y[b++]);
    return to_lvector(joined);
}

// One atom of a name per residue, over all atoms.
std::vector<long> every(const CMatrix& names, const LVector& ry, long num, long num_bp,
                        const char* key) {
    std::vector<long> v = named(names, ry, num, key, Group::all);
    if (static_cast<long>(v.size()) != 2 * num_bp) {
        std::string label(key);
        while (!label.empty() && label.back() == ' ') label.pop_back();
        nrerror(label + " atom #s does not match #s of base-pairs!");
    }
    return v;
}

double distance(const DMatrix& xyz, long a, long b) {
    double sum = 0.0;
    for (long k = 1; k <= 3; ++k) sum += (xyz[a][k] - xyz[b][k]) * (xyz[a][k] - xyz[b][k]);
    return std::sqrt(sum);
}

// The O3' check: when the O3' atoms sit with the following residue, the user
// may have them moved one residue back within each strand.
void check_o3(std::vector<long>& o3, const std::vector<long>& c3, const DMatrix& xyz, long num_bp) {
    const long n2 = 2 * num_bp;
    double sum = 0.0;
    for (long k = 0; k < n2; ++k) sum += distance(xyz, c3[k], o3[k]);
    const double mean = sum / static_cast<double>(n2);
    if (mean <= 2.8) return;

    // Ask; only an answer beginning with N keeps the atoms as they are.
    std::printf("\nThe the mean C3'(i)--O3'(i) length is (%4.1f) > 2.8 A\n", mean);
    std::printf("It seems this structure has the linkage O3(i)--P(i)\n");
    std::printf("instead of the conventional (IUPAC-IUB) O3(i)--P(i+1)\n");
    std::printf("Is this the case [y(Dft)/n]: ");
    std::fflush(stdout);
    const std::string answer = read_stdin_str();
    if (!answer.empty() && std::toupper(static_cast<unsigned char>(answer[0])) == 'N') return;

    // Residue k takes the O3' listed with k + 1; the strand's last takes its first.
    const std::vector<long> old = o3;
    for (long k = 0; k < num_bp; ++k) {
        o3[static_cast<std::size_t>(k)] = old[static_cast<std::size_t>((k + 1) % num_bp)];
        o3[static_cast<std::size_t>(num_bp + k)] =
            old[static_cast<std::size_t>(num_bp + (k + 1) % num_bp)];
    }
    std::puts("\nI have re-assigned O3'' atoms according to IUPAC-IUB");
    std::puts("NB: The backbone torsion angles--alpha & delta--which are");
    std::puts("    associated with O3'' atom, for the 3'' terminal residue");
    std::puts("    along each strand are MEANINGLESS in the output file.");
}

}  // namespace

void get_list(LVector& c1, LVector& rn9, LVector& p_list, LVector& o4, LVector& rc8, LVector& chi,
              LVector& backbone, long& num_backbone, LVector& sugar, LVector& base_list,
              long& num_base, const LVector& ry, const CMatrix& names, long num_bp, long num,
              const DMatrix& xyz, long left_out_p) {
    const long n2 = 2 * num_bp;

    // Base atoms per residue.
    c1 = per_residue(names, ry, num, num_bp, "C1'", "C1'",
                     "C1' atom #s does not match #s of base-pairs!");
    rn9 = per_residue(names, ry, num, num_bp, "N9 ", "N1 ",
                      "RN9/YN1 atom #s does not match #s of base-pairs!");
    rc8 = per_residue(names, ry, num, num_bp, "C8 ", "C6 ",
                      "RC8/YC6 atom #s does not match #s of base-pairs!");

    // Backbone atoms over all atoms, with the O3' check.
    const std::vector<long> o5 = every(names, ry, num, num_bp, "O5'");
    const std::vector<long> c5 = every(names, ry, num, num_bp, "C5'");
    const std::vector<long> c4 = every(names, ry, num, num_bp, "C4'");
    const std::vector<long> c3 = every(names, ry, num, num_bp, "C3'");
    std::vector<long> o3 = every(names, ry, num, num_bp, "O3'");
    std::vector<long> p = named(names, ry, num, "P  ", Group::all);
    std::erase(p, left_out_p);
    check_o3(o3, c3, xyz, num_bp);
    const long num_p = static_cast<long>(p.size());
    num_backbone = 5 * n2 + num_p;

    // Backbone list: each residue's P, O5', C5', C4', C3', O3' in chain order.
    backbone = LVector(1, num_backbone);
    if (num_p == n2) {
        for (long k = 0; k < n2; ++k) {
            const std::size_t s = static_cast<std::size_t>(k);
            const long at = 6 * k;
            backbone[at + 1] = p[s], backbone[at + 2] = o5[s], backbone[at + 3] = c5[s];
            backbone[at + 4] = c4[s], backbone[at + 5] = c3[s], backbone[at + 6] = o3[s];
        }
    } else {
        if (num_p != n2 - 2) nrerror("P atom #s does not match #s of base-pairs!");
        if (num_p > 0 && p[0] < o5[0])
            nrerror("There are missing P atoms in the middle of the strucutre!");
        // Each strand: O5'..O3' of every residue, then the P of the next one.
        long at = 0;
        for (long strand = 0; strand < 2; ++strand)
            for (long m = 0; m < num_bp; ++m) {
                const std::size_t s = static_cast<std::size_t>(strand * num_bp + m);
                backbone[++at] = o5[s], backbone[++at] = c5[s], backbone[++at] = c4[s];
                backbone[++at] = c3[s], backbone[++at] = o3[s];
                if (m < num_bp - 1)
                    backbone[++at] = p[static_cast<std::size_t>(strand * (num_bp - 1) + m)];
            }
    }
    p_list = to_lvector(p);

    // Chi and sugar atoms.
    const LVector c4b = per_residue(names, ry, num, num_bp, "C4 ", "C2 ",
                                    "RC4'/YC2' atom #s does not match #s of base-pairs!");
    const std::vector<long> o4v = every(names, ry, num, num_bp, "O4'");
    const std::vector<long> c2 = every(names, ry, num, num_bp, "C2'");
    o4 = to_lvector(o4v);
    chi = LVector(1, 4 * n2);
    sugar = LVector(1, 5 * n2);
    for (long k = 1; k <= n2; ++k) {
        const std::size_t s = static_cast<std::size_t>(k - 1);
        chi[4 * k - 3] = o4v[s], chi[4 * k - 2] = c1[k], chi[4 * k - 1] = rn9[k];
        chi[4 * k] = c4b[k];
        sugar[5 * k - 4] = c4[s], sugar[5 * k - 3] = o4v[s], sugar[5 * k - 2] = c1[k];
        sugar[5 * k - 1] = c2[s], sugar[5 * k] = c3[s];
    }

    // Base atoms.
    std::vector<long> bases;
    for (long i = 1; i <= num; ++i)
        if (is_base_atom(names[i].data())) bases.push_back(i);
    num_base = static_cast<long>(bases.size());
    base_list = to_lvector(bases);
}

long lone_five_prime_p(const CMatrix& names, const CVector& res_name, const LVector& res_num,
                       long num, long num_bp) {
    const std::vector<Run> residues = residue_runs(res_name, res_num, num);
    if (static_cast<long>(residues.size()) != 2 * num_bp || num_bp < 1) return 0;
    // The P atom of each strand's first residue (0 when it has none).
    long p[2] = {0, 0};
    for (int strand = 0; strand < 2; ++strand)
        p[strand] =
            first_atom_named(residues[static_cast<std::size_t>(strand * num_bp)], names, "P  ");
    return (p[0] == 0) != (p[1] == 0) ? p[0] + p[1] : 0;
}

void check_p_residues(const LVector& p_list, const CVector& res_name, const LVector& res_num,
                      long num, long num_bp) {
    // The residue of every atom.
    const std::vector<Run> residues = residue_runs(res_name, res_num, num);
    std::vector<long> residue_of(static_cast<std::size_t>(num + 1), 0);
    for (std::size_t r = 0; r < residues.size(); ++r)
        for (long i = residues[r].first; i <= residues[r].last; ++i)
            residue_of[static_cast<std::size_t>(i)] = static_cast<long>(r) + 1;

    // Entry m belongs to residue m, or skips the first residue of each strand.
    const long count = p_list.size();
    const bool all = count == 2 * num_bp;
    for (long m = 1; m <= count; ++m) {
        const long expected = all ? m : (m < num_bp ? m + 1 : m + 2);
        if (residue_of[static_cast<std::size_t>(p_list[m])] != expected)
            nrerror("There are missing P atoms in the middle of the strucutre!");
    }
}

}  // namespace structure
