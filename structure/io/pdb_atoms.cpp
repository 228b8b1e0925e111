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

// A residue of HETATM records with a C1' atom: a modified nucleotide that
// the analysis does not read, and where it lies in its chain.
struct SkippedNucleotide {
    std::string name;
    std::string id;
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

// The name has to come trimmed, as the comparison is exact. Residues with other names, such as U,
// are passed over by read_chains.
bool is_nucleotide(const std::string& res_name) {
    static const char* const kNames[] = {"DA", "DC", "DG", "DT", "A", "C", "G", "T"};
    return std::any_of(std::begin(kNames), std::end(kNames),
                       [&](const char* n) { return res_name == n; });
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

// The nucleotide ATOM records of the first model, grouped by chain in file order.
std::vector<Chain> read_chains(const std::string& path) {
    File fp = open_file(path, "r");
    std::vector<Chain> chains;
    std::map<char, std::size_t> chain_index;
    // One letter serves the whole file: the first alternate location met on a heavy atom of a
    // standard nucleotide is kept, and others are dropped from then on.
    char alt_kept = ' ';
    long line_no = 0;
    // The map holds positions and not pointers, because adding a chain can move the vector's
    // elements. For the same reason a returned reference is good only until the next new chain. A
    // chain that resumes later in the file continues its old entry.
    auto chain_of = [&](char id) -> Chain& {
        if (chain_index.count(id) == 0) {
            chain_index[id] = chains.size();
            chains.push_back({id, {}, {}});
        }
        return chains[chain_index[id]];
    };
    for (std::string line; read_line(fp.get(), line, path);) {
        ++line_no;
        upper(line);
        if (line.compare(0, 3, "END") == 0) break;
        // C1' stands for the whole residue, so its other atoms add no entry. The 27 characters
        // cover the residue number and insertion code read below.
        if (line.compare(0, 6, "HETATM") == 0 && line.size() >= 27 &&
            trim(field(line, 12, 4)) == "C1'") {
            // A modified nucleotide: noted, so that a gap it leaves is named.
            Chain& chain = chain_of(line[21]);
            chain.skipped.push_back(
                {trim(field(line, 17, 3)), field(line, 22, 5), line_no, chain.residues.size()});
            continue;
        }
        if (line.compare(0, 4, "ATOM") != 0) continue;
        const std::string where = " (line " + std::to_string(line_no) + " of " + path + ")";
        if (line.size() < 54) nrerror("ATOM record shorter than 54 characters" + where);
        const std::string res_name = trim(field(line, 17, 3));
        if (!is_nucleotide(res_name)) continue;
        const std::string name = trim(field(line, 12, 4));
        // Short lines have no element field in columns 77-78; the empty text then makes
        // is_hydrogen go by the name.
        if (name.empty() || is_hydrogen(name, trim(field(line, 76, 2)))) continue;

        // The first alternate location only.
        const char alt = line[16];
        // With copies A and B of an atom, A first, A is kept and B skipped. Atoms with a blank
        // location are taken in any case.
        if (alt != ' ') {
            if (alt_kept == ' ') alt_kept = alt;
            if (alt != alt_kept) continue;
        }
        const std::string stored = analysis_name(name);
        if (stored.size() > 3) nrerror("Atom name " + name + " longer than 3 characters" + where);

        // Chain, residue (number and insertion code), atom.
        Chain& chain = chain_of(line[21]);
        const std::string res_id = field(line, 22, 5);
        // A new nucleotide starts when the five-column id differs from the last one of this chain,
        // so 10 and 10A stay apart although both get number 10.
        if (chain.residues.empty() || chain.residues.back().id != res_id) {
            Nucleotide n;
            // The last character is the base for both forms of the name: "DA" and "A" give A.
            n.letter = res_name.back();
            n.id = res_id;
            char* end = nullptr;
            const std::string num = trim(field(line, 22, 4));
            n.number = std::strtol(num.c_str(), &end, 10);
            // The empty text is tested separately, since strtol leaves end at the terminator there
            // and it would pass as 0.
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

// The two chains of the double helix: the named ones, or the only two.
std::pair<const Chain*, const Chain*> pick_chains(const std::vector<Chain>& chains, char c1,
                                                  char c2, const std::string& path) {
    // Zero means that no chain was named. The returned pointers lead into chains, which has to
    // outlive them.
    if (c1 == 0 && c2 == 0) {
        if (chains.size() != 2) {
            std::string found;
            for (const Chain& c : chains) found += (found.empty() ? "" : ", ") + chain_label(c.id);
            nrerror(path + ": " + std::to_string(chains.size()) + " nucleic-acid chains found" +
                    (found.empty() ? "" : " (" + found + ")") +
                    "; a double helix needs two (name them with --chains)");
        }
        return {&chains[0], &chains[1]};
    }
    auto find = [&](char id) -> const Chain* {
        for (const Chain& c : chains)
            if (c.id == id) return &c;
        nrerror(path + ": no nucleic-acid chain " + chain_label(id));
    };
    // read_chains upper-cases the lines, so a chain given as "a" has to be looked up as "A".
    const char a = static_cast<char>(std::toupper(static_cast<unsigned char>(c1)));
    const char b = static_cast<char>(std::toupper(static_cast<unsigned char>(c2)));
    if (a == b) nrerror(path + ": the two strands must be different chains");
    return {find(a), find(b)};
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

std::vector<std::string> pdb_to_atom_lines(const std::string& path, char chain1, char chain2) {
    const std::vector<Chain> chains = read_chains(path);
    const auto [s1, s2] = pick_chains(chains, chain1, chain2, path);

    // Modified nucleotides (HETATM) are not read: inside a strand they leave
    // a gap, at its end the strand is shorter.
    for (const Chain* c : {s1, s2}) {
        std::string last_id;
        for (const SkippedNucleotide& m : c->skipped) {
            // The same residue can be noted more than once in a row, for example with alternate
            // locations of C1'; it is reported once.
            if (m.id == last_id) continue;
            last_id = m.id;
            const std::string what = "the modified nucleotide " + m.name + " " + trim(m.id) +
                                     " of chain " + chain_label(c->id) + " (HETATM, line " +
                                     std::to_string(m.line) + ")";
            // In a strand of 12 nucleotides, before = 5 is a gap and stops the run, while 0 or 12
            // lies at an end and gives a warning.
            if (m.before > 0 && m.before < c->residues.size())
                nrerror(path + ": " + what +
                        " lies inside the strand; only the standard nucleotides DA, DC, DG, DT, "
                        "A, C, G and T are read, so the strand would have a gap");
            // Flushed first so that the warning appears after the output already printed.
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

    std::vector<std::string> lines;
    char text[160];
    for (std::size_t i = 0; i < order.size(); ++i) {
        // Renumbering covers both strands in one run, 1 to 2n for strands of n nucleotides;
        // otherwise the numbers of the file are kept.
        const long number = renumber ? static_cast<long>(i + 1) : order[i]->number;
        for (const PdbAtom& a : order[i]->atoms) {
            // A line reads like "C1' A 10 12.345 -3.200 7.018", with the chain letter left out;
            // the order of the lines alone tells the strands apart.
            std::snprintf(text, sizeof text, "%-3s %c %ld %.3f %.3f %.3f", a.name.c_str(),
                          order[i]->letter, number, a.xyz[0], a.xyz[1], a.xyz[2]);
            lines.emplace_back(text);
        }
    }
    return lines;
}

}  // namespace structure
