#include "structure/io/pdb_atoms.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "structure/io/files.hpp"
#include "structure/numerics/decimal.hpp"
#include "structure/numerics/nrutil.hpp"
#include "structure/numerics/vecmat.hpp"

namespace structure {

namespace {

// Buffer for reading the lines of a file being probed.
constexpr int kPdbProbe = 512;

struct PdbAtom {
    std::string name;
    double xyz[3] = {0.0, 0.0, 0.0};
};

// A nucleotide of one chain: its base letter, number and heavy atoms.
struct Nucleotide {
    char letter = ' ';
    long number = 0;
    std::string id;  // residue number and insertion code as in the file
    std::vector<PdbAtom> atoms;
};

// A residue other than the standard nucleotides with a C1' atom (a modified
// or unknown nucleotide, in ATOM or HETATM records) that the analysis does
// not read, and where it lies in its chain.
struct SkippedNucleotide {
    std::string name;
    std::string id;
    const char* record = "";  // ATOM or HETATM
    long line = 0;
    std::size_t before = 0;  // nucleotides of the chain read before it
};

// Both lists are in file order and are tied together by SkippedNucleotide::before, which counts
// entries of residues.
struct Chain {
    char id = ' ';
    std::vector<Nucleotide> residues;
    std::vector<SkippedNucleotide> skipped;
};

std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// A line that ends before the field gives an empty text, where substr alone would throw; a line
// that ends inside it gives the part present.
std::string field(const std::string& line, std::size_t at, std::size_t len) {
    return at < line.size() ? line.substr(at, len) : std::string();
}

bool is_hydrogen(const std::string& name, const std::string& element) {
    // A filled element field decides alone. Without one the name is used, where a digit may come
    // first as in "1H5'". The name must not be empty, which the caller tests beforehand.
    if (!element.empty()) return element == "H" || element == "D";
    return name[0] == 'H' ||
           (name.size() > 1 && std::isdigit(static_cast<unsigned char>(name[0])) && name[1] == 'H');
}

// Maps the phosphate oxygens to the older spelling; other names pass unchanged.
std::string analysis_name(const std::string& name) {
    if (name == "OP1") return "O1P";
    if (name == "OP2") return "O2P";
    if (name == "OP3") return "O3P";
    return name;
}

double coordinate(const std::string& text, const std::string& where) {
    double v = 0.0;
    if (!parse_decimal(trim(text), v))
        nrerror("Unreadable coordinate '" + trim(text) + "' (a finite decimal number expected)" +
                where);
    return v;
}

// The standard nucleotides, read as the base letter that ends the name.
bool is_nucleotide(const std::string& res_name) {
    static const char* const kNames[] = {"DA", "DC", "DG", "DT", "DU", "A", "C", "G", "T", "U"};
    return std::any_of(std::begin(kNames), std::end(kNames),
                       [&](const char* n) { return res_name == n; });
}

// The alternate location kept for each atom: the first one met for it.
class AlternateLocations {
  public:
    /// True when the record of this atom at location alt is to be read:
    /// always for a record without a location, else when alt is the first
    /// location met for the atom (chain, residue, atom name) and the
    /// residue name is the first met at a location of that residue (an
    /// alternate residue of another name is not mixed in).
    bool keep(char chain, const std::string& res_id, const std::string& res_name,
              const std::string& atom, char alt) {
        if (alt == ' ') return true;
        const std::string residue = std::string(1, chain) + res_id;
        const auto r = residue_name_.try_emplace(residue, res_name).first;
        if (r->second != res_name) return false;
        return atom_alt_.try_emplace(residue + "|" + atom, alt).first->second == alt;
    }

  private:
    std::map<std::string, std::string> residue_name_;
    std::map<std::string, char> atom_alt_;
};

// The nucleotide records of the first model, grouped by chain in file order.
// Record names, residue names and atom names are read in any case; chain
// identifiers, insertion codes and alternate locations as they are written.
std::vector<Chain> read_chains(const std::string& path) {
    File fp = open_file(path, "r");
    std::vector<Chain> chains;
    std::map<char, std::size_t> chain_index;
    AlternateLocations alternates;
    long line_no = 0;
    auto chain_of = [&](char id) -> Chain& {
        if (chain_index.count(id) == 0) {
            chain_index[id] = chains.size();
            chains.push_back({id, {}, {}});
        }
        return chains[chain_index[id]];
    };
    for (std::string raw; read_line(fp.get(), raw, path);) {
        ++line_no;
        std::string line = raw;
        upper(line);
        if (line.compare(0, 3, "END") == 0) break;
        const bool het = line.compare(0, 6, "HETATM") == 0;
        if (!het && line.compare(0, 4, "ATOM") != 0) continue;
        const std::string res_name = trim(field(line, 17, 3));
        const std::string name = trim(field(line, 12, 4));
        if (het || !is_nucleotide(res_name)) {
            // A modified or unknown nucleotide (one with a C1' atom): noted,
            // so that a gap it leaves is named.
            if (line.size() >= 27 && (name == "C1'" || name == "C1*")) {
                Chain& chain = chain_of(raw[21]);
                chain.skipped.push_back({res_name, field(raw, 22, 5), het ? "HETATM" : "ATOM",
                                         line_no, chain.residues.size()});
            }
            continue;
        }
        const std::string where = " (line " + std::to_string(line_no) + " of " + path + ")";
        if (line.size() < 54) nrerror("ATOM record shorter than 54 characters" + where);
        if (name.empty() || is_hydrogen(name, trim(field(line, 76, 2)))) continue;

        // One alternate location per atom.
        const char chain_id = raw[21];
        const std::string res_id = field(raw, 22, 5);
        if (!alternates.keep(chain_id, res_id, res_name, name, raw[16])) continue;
        const std::string stored = analysis_name(name);
        if (stored.size() > 3) nrerror("Atom name " + name + " longer than 3 characters" + where);

        // Chain, residue (number and insertion code), atom.
        Chain& chain = chain_of(chain_id);
        if (chain.residues.empty() || chain.residues.back().id != res_id) {
            Nucleotide n;
            n.letter = res_name.back();
            n.id = res_id;
            char* end = nullptr;
            const std::string num = trim(field(line, 22, 4));
            n.number = std::strtol(num.c_str(), &end, 10);
            if (num.empty() || *end != '\0') nrerror("Unreadable residue number" + where);
            chain.residues.push_back(n);
        }
        PdbAtom a;
        a.name = stored;
        for (int k = 0; k < 3; ++k) a.xyz[k] = coordinate(field(line, 30 + 8 * k, 8), where);
        chain.residues.back().atoms.push_back(a);
    }
    // Chains of modified nucleotides alone are no strands.
    std::erase_if(chains, [](const Chain& c) { return c.residues.empty(); });
    return chains;
}

// A blank chain letter is quoted so that it can be seen in a message.
std::string chain_label(char id) {
    return id == ' ' ? std::string("' '") : std::string(1, id);
}

// The chains found, for messages: "A, B, ' '".
std::string chain_list(const std::vector<Chain>& chains) {
    std::string found;
    for (const Chain& c : chains) found += (found.empty() ? "" : ", ") + chain_label(c.id);
    return found;
}

// The two chains of the double helix: the named ones (identifiers compared
// as written, so chains I and i differ), or the only two.
std::pair<const Chain*, const Chain*> pick_chains(const std::vector<Chain>& chains, char c1,
                                                  char c2, const std::string& path) {
    if (c1 == 0 && c2 == 0) {
        if (chains.size() != 2) {
            const std::string found = chain_list(chains);
            nrerror(path + ": " + std::to_string(chains.size()) + " nucleic-acid chains found" +
                    (found.empty() ? "" : " (" + found + ")") +
                    "; a double helix needs two (name them with --chains)");
        }
        return {&chains[0], &chains[1]};
    }
    auto find = [&](char id) -> const Chain* {
        for (const Chain& c : chains)
            if (c.id == id) return &c;
        const std::string found = chain_list(chains);
        nrerror(path + ": no nucleic-acid chain " + chain_label(id) +
                (found.empty() ? std::string(" (none found)")
                               : " (found: " + found + "; chain identifiers are case-sensitive)"));
    };
    if (c1 == c2) nrerror(path + ": the two strands must be different chains");
    return {find(c1), find(c2)};
}

}  // namespace

bool is_pdb_file(const std::string& path) {
    // By the extension, then by the records.
    const auto dot = path.find_last_of('.');
    // A dot followed by a slash belongs to a directory, as in "run.1/model", and gives no
    // extension.
    if (dot != std::string::npos && path.find('/', dot) == std::string::npos) {
        std::string ext = path.substr(dot + 1);
        upper(ext);
        if (ext == "PDB" || ext == "ENT") return true;
    }
    File fp = open_file(path, "r");
    char buf[kPdbProbe];
    bool line_start = true;
    // Read in pieces instead of with read_line, which would stop the run on an overlong line of
    // some other kind of file.
    while (std::fgets(buf, sizeof buf, fp.get()) != nullptr) {
        std::string line(buf);
        upper(line);
        if (line_start && (line.compare(0, 4, "ATOM") == 0 || line.compare(0, 6, "HETATM") == 0))
            return true;
        // A piece without a line feed means that the next one continues the same line, so "ATOM"
        // in the middle of a long line isn't taken for a record.
        line_start = !line.empty() && line.back() == '\n';
    }
    return false;
}

PdbStrands read_pdb_strands(const std::string& path, char chain1, char chain2) {
    const std::vector<Chain> chains = read_chains(path);
    const auto [s1, s2] = pick_chains(chains, chain1, chain2, path);

    // Modified and unknown nucleotides are not read: inside a strand they
    // leave a gap, at its end the strand is shorter.
    for (const Chain* c : {s1, s2}) {
        std::string last_id;
        for (const SkippedNucleotide& m : c->skipped) {
            if (m.id == last_id) continue;
            last_id = m.id;
            const std::string what = "the modified nucleotide " + m.name + " " + trim(m.id) +
                                     " of chain " + chain_label(c->id) + " (" + m.record +
                                     ", line " + std::to_string(m.line) + ")";
            if (m.before > 0 && m.before < c->residues.size())
                nrerror(path + ": " + what +
                        " lies inside the strand; only the standard nucleotides DA, DC, DG, DT, "
                        "DU, A, C, G, T and U are read, so the strand would have a gap");
            std::fflush(stdout);
            std::fprintf(stderr, "Warning: %s: %s at the end of the strand is left out\n",
                         path.c_str(), what.c_str());
        }
    }
    if (s1->residues.size() != s2->residues.size())
        nrerror(path + ": chains " + chain_label(s1->id) + " and " + chain_label(s2->id) +
                " hold " + std::to_string(s1->residues.size()) + " and " +
                std::to_string(s2->residues.size()) +
                " nucleotides; a double helix needs two strands of equal length");

    // Strand I then strand II; renumber when neighbours would look alike.
    std::vector<const Nucleotide*> order;
    for (const Chain* c : {s1, s2})
        for (const Nucleotide& n : c->residues) order.push_back(&n);
    bool renumber = false;
    for (std::size_t i = 1; i < order.size(); ++i)
        if (order[i]->number == order[i - 1]->number && order[i]->letter == order[i - 1]->letter)
            renumber = true;

    PdbStrands strands;
    strands.chain1 = s1->id;
    strands.chain2 = s2->id;
    char text[160];
    for (std::size_t i = 0; i < order.size(); ++i) {
        const long number = renumber ? static_cast<long>(i + 1) : order[i]->number;
        for (const PdbAtom& a : order[i]->atoms) {
            std::snprintf(text, sizeof text, "%-3s %c %ld %.3f %.3f %.3f", a.name.c_str(),
                          order[i]->letter, number, a.xyz[0], a.xyz[1], a.xyz[2]);
            strands.lines.emplace_back(text);
        }
    }
    return strands;
}

std::vector<std::string> pdb_to_atom_lines(const std::string& path, char chain1, char chain2) {
    return read_pdb_strands(path, chain1, chain2).lines;
}

}  // namespace structure
