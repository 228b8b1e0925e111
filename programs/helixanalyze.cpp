// helixanalyze: base-pair, step, helical, backbone and groove geometry of a
// double-helical DNA or RNA structure.
//
//   helixanalyze [--chains I,J] <structure file> <output base>
//
// The structure file is a PDB file (recognised by its ATOM/HETATM records or
// the extension .pdb/.ent) or a six-field atom file (name, base letter,
// residue number, x, y, z per line). --chains names the PDB chains of strand
// I and strand II (case-sensitive); without it the file's two nucleic-acid
// chains are taken in file order. Writes <output base>.out (the main
// output) and the side files <output base>.volk, .tirn, .mst, .all and .bp.
#include <cstdio>
#include <string>
#include <vector>

#include "mc/base/options.hpp"
#include "mc/base/program.hpp"
#include "structure/analysis/run.hpp"

namespace {

const mc::ProgramHelp kHelp{
    "helixanalyze",
    "usage: helixanalyze [--chains I,J] <structure file> <output base>",
    "Measures a double-helical DNA or RNA structure: base-pair and local step\n"
    "parameters, global helical parameters, backbone torsions, sugar puckers and\n"
    "groove widths. The structure file is a PDB file or a six-field atom file\n"
    "(atom name, base letter, residue number, x, y, z). --chains names the PDB\n"
    "chains of strand I and strand II (case-sensitive); without it the file's\n"
    "two nucleic-acid chains are taken in file order.\n"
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
    mc::line_buffer_output();
    structure::HelixAnalysisRequest request;
    mc::Options options;
    options.value("--chains", "I,J",
                  "the PDB chains of strand I and strand II, case-sensitive (default: the "
                  "file's two nucleic-acid chains in file order)",
                  [&request](const std::string& value) {
                      if (!parse_chains(value, request))
                          throw mc::Error("takes two chain identifiers such as I,J");
                  });
    // A problem with the arguments prints the usage after it.
    mc::CommandLine line;
    try {
        line = mc::read_command_line(argc, argv, kHelp, options);
    } catch (const mc::Error& e) {
        return usage_error(e.what());
    }
    if (line.answered) return *line.answered;
    if (line.positional.size() > 2) return usage_error("too many arguments");
    if (line.positional.size() != 2) return usage_error(nullptr);
    const std::vector<std::string>& positional = line.positional;
    request.input = positional[0];
    request.base = positional[1];

    return mc::run_main(kHelp.name, [&request] {
        const long pairs = structure::run_helix_analysis(request);
        std::string written;
        for (const std::string& file : structure::analysis_output_files(request.base))
            written += (written.empty() ? "" : ", ") + file;
        std::printf("analysed %ld base pairs of %s; wrote %s\n", pairs, request.input.c_str(),
                    written.c_str());
        return 0;
    });
}
