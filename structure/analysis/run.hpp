// The whole double-helix analysis of one structure file, in the order of its
// data: input and heading, atom lists, helix axis, frames and local
// parameters, global parameters, classification, backbone, sugar,
// cylindrical coordinates of P and C1', lambda, grooves and the side files.
//
// Files written, for the output base name B: the main output "B.out" and the
// side files "B.volk" (local parameters), "B.tirn" (global parameters),
// "B.mst" (every step in its mid-step frame), "B.all" (the structure turned
// onto its helix axis) and "B.bp" (its bases). They are written under
// temporary names and get their final names only when the whole analysis
// has succeeded; a run that stops, or is interrupted by SIGINT or SIGTERM,
// leaves none of them behind and earlier files of the same names untouched.
#pragma once

#include <string>
#include <vector>

namespace structure {

/// What to analyse and where to write.
struct HelixAnalysisRequest {
    std::string input;  ///< six-field atom file or PDB file
    std::string base;   ///< output base name (may include a directory)
    char chain1 = 0;    ///< PDB chain of strand I (0: the file's first of two)
    char chain2 = 0;    ///< PDB chain of strand II
};

/// The final names of the files a request writes, main output first.
std::vector<std::string> analysis_output_files(const std::string& base);

/// Runs the analysis and returns the number of base pairs analysed. The O3'
/// question (get_list) is answered on standard input. Every fatal condition
/// throws StructureError (nrerror), and no output file is left behind: an
/// unreadable input file or a missing output directory with a message naming
/// it, and the conditions of the analysis routines and of pdb_to_atom_lines.
long run_helix_analysis(const HelixAnalysisRequest& request);

}  // namespace structure
