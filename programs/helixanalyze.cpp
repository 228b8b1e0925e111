// helixanalyze: base-pair, step, helical, backbone and groove geometry of a
// double-helical DNA structure.
//
//   helixanalyze [--chains I,J] <structure file> <output base>
//
// The structure file is a PDB file (recognised by its ATOM/HETATM records or
// the extension .pdb/.ent) or a six-field atom file (name, base letter,
// residue number, x, y, z per line). --chains names the PDB chains of strand
// I and strand II; without it the file's two nucleic-acid chains are taken
// in file order. Writes <output base>.out (the main output) and the side
// files <output base>.volk, .tirn, .mst, .all and .bp.
#include <cstdio>
#include <cstring>
#include <string>

#include "mc/base/program.hpp"
#include "structure/analysis/run.hpp"

namespace {

const mc::ProgramHelp kHelp{
    "helixanalyze",
    "usage: helixanalyze [--chains I,J] <structure file> <output base>",
    "Measures a double-helical DNA structure: base-pair and local step\n"
    "parameters, global helical parameters, backbone torsions, sugar puckers and\n"
    "groove widths. The structure file is a PDB file or a six-field atom file\n"
    "(atom name, base letter, residue number, x, y, z). --chains names the PDB\n"
    "chains of strand I and strand II; without it the file's two nucleic-acid\n"
    "chains are taken in file order.\n"
    "Writes <output base>.out (the main output), .volk, .tirn, .mst, .all and .bp."};

int usage_error(const char* problem) {
    if (problem != nullptr) std::fprintf(stderr, "helixanalyze: %s\n", problem);
    std::fprintf(stderr, "%s\n", kHelp.usage);
    return 1;
}

// "I,J": two one-character chain identifiers.
bool parse_chains(const std::string& text, structure::HelixAnalysisRequest& request) {
    if (text.size() != 3 || text[1] != ',' || text[0] == ',' || text[2] == ',') return false;
    request.chain1 = text[0];
    request.chain2 = text[2];
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto status = mc::answer_standard_option(argc, argv, kHelp)) return *status;
    mc::line_buffer_output();
    // Arguments: --help, --version and the chain option anywhere, then exactly
    // two positional ones.
    structure::HelixAnalysisRequest request;
    std::string positional[2];
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help" || arg == "--version") {
            char* option[] = {argv[0], argv[i]};
            return *mc::answer_standard_option(2, option, kHelp);
        }
        if (arg == "--chains" || arg.rfind("--chains=", 0) == 0) {
            const bool separate = (arg == "--chains");
            if (separate && i + 1 == argc) return usage_error("--chains needs a value such as I,J");
            const std::string value = separate ? argv[++i] : arg.substr(9);
            if (!parse_chains(value, request))
                return usage_error("--chains takes two chain identifiers such as I,J");
            continue;
        }
        if (arg.size() > 1 && arg[0] == '-') return usage_error(("unknown option " + arg).c_str());
        if (count == 2) return usage_error("too many arguments");
        positional[count++] = arg;
    }
    if (count != 2) return usage_error(nullptr);
    request.input = positional[0];
    request.base = positional[1];

    const long pairs = structure::run_helix_analysis(request);
    std::string written;
    for (const std::string& file : structure::analysis_output_files(request.base))
        written += (written.empty() ? "" : ", ") + file;
    std::printf("analysed %ld base pairs of %s; wrote %s\n", pairs, request.input.c_str(),
                written.c_str());
    return 0;
}
