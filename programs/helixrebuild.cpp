// helixrebuild: builds an all-atom (PDB) or block (ALCHEMY) model of a
// double helix from local step parameters or from global helical
// parameters, in a console dialogue.
//
//   helixrebuild
//
// The structure data (standard bases, block geometry, bending models,
// viewer scripts) is read below the directory named by VELMORA, or below
// structure/ of the data directory (--data, CHROMATIN_MC_DATA, the installed
// data) when VELMORA is unset.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "mc/base/data_files.hpp"
#include "mc/base/errors.hpp"
#include "mc/base/options.hpp"
#include "mc/base/output_file.hpp"
#include "mc/base/program.hpp"
#include "structure/dialogue/console.hpp"
#include "structure/geometry/geometry.hpp"
#include "structure/rebuild/local_dialogue.hpp"
#include "structure/rebuild/rebuild_dialogue.hpp"
#include "structure/rebuild/rebuild_global.hpp"

namespace {

const mc::ProgramHelp kHelp{
    "helixrebuild",
    "usage: helixrebuild (no arguments: a console dialogue)",
    "Builds a model of a double helix, all-atom (PDB) or one block per base pair\n"
    "(ALCHEMY), from local step parameters or from global helical parameters, in\n"
    "a console dialogue on standard input; an empty answer takes the default\n"
    "shown in the question.\n"
    "Environment: VELMORA overrides the structure data directory (default:\n"
    "structure/ of the data directory: --data, CHROMATIN_MC_DATA, the installed\n"
    "data)."};

}  // namespace

int main(int argc, char** argv) {
    mc::line_buffer_output();
    mc::CommandLine line;
    try {
        mc::Options options;
        mc::add_data_option(options);
        line = mc::read_command_line(argc, argv, kHelp, options);
    } catch (const mc::Error& e) {
        std::fprintf(stderr, "helixrebuild: %s\n%s\n", e.what(), kHelp.usage);
        return mc::kExitError;
    }
    if (line.answered) return *line.answered;
    if (!line.positional.empty()) {
        std::fprintf(stderr, "helixrebuild: unexpected argument %s\n%s\n",
                     line.positional[0].c_str(), kHelp.usage);
        return mc::kExitError;
    }
    return mc::run_main(kHelp.name, [] {
        // The structure data before the first question.
        if (const std::string problem = structure::structure_data_problem(); !problem.empty())
            throw mc::Error(problem);
        std::puts("Rebuild a double helix from:");
        std::puts("1. LOCAL parameters (VOLK: base-pair and step parameters)");
        std::puts("2. GLOBAL parameters (TIRN: helical parameters about a straight axis)");
        mc::remove_temporaries_on_interrupt();
        const long choice = structure::ask_choice("Your choice (1 or 2, Dft 1): ", 1, 2, 1);
        if (choice == 2)
            structure::TIRN_build();
        else
            structure::VOLK_rebuild();
        return 0;
    });
}
