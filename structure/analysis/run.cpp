/*
 * Turns an analysis request into a finished set of output files. The paths are checked first, then
 * one long routine fills the staged files, and a commit gives them their final names. That routine
 * keeps its atom tables and index lists in one shared structure: the reader fills the tables, the
 * checks test them, and the list step derives indices that later steps use. Order matters, since
 * frames feed the local parameters, which in turn feed the global parameters, the classification
 * and the mid-step side file. Errors travel as exceptions, so a step that stops also skips the
 * commit.
 */
#include "structure/analysis/run.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "mc/base/errors.hpp"
#include "mc/base/output_file.hpp"
#include "structure/analysis/axis.hpp"
#include "structure/analysis/backbone.hpp"
#include "structure/analysis/breaks.hpp"
#include "structure/analysis/frames.hpp"
#include "structure/analysis/global.hpp"
#include "structure/analysis/grooves.hpp"
#include "structure/analysis/input.hpp"
#include "structure/analysis/lists.hpp"
#include "structure/analysis/local.hpp"
#include "structure/analysis/pairing.hpp"
#include "structure/io/files.hpp"
#include "structure/io/pdb_atoms.hpp"

namespace structure {

namespace {

// Endings of the files, main output first; the side files' endings are
// those the analysis routines append to their base name.
const char* const kEndings[] = {"out", "volk", "tirn", "mst", "all", "bp"};

void check_paths(const HelixAnalysisRequest& request) {
    // The input must be readable and the output directory must exist.
    errno = 0;
    std::FILE* fp = std::fopen(request.input.c_str(), "r");
    if (fp == nullptr)
        nrerror("Cannot read structure file " + request.input + ": " + std::strerror(errno));
    std::fclose(fp);
    // The parent of "results/run1" is "results"; a plain "run1" has an empty parent, means the
    // current directory and skips the directory test.
    const std::filesystem::path dir = std::filesystem::path(request.base).parent_path();
    std::error_code ec;
    // With ec passed, a failing lookup returns false instead of throwing, so it ends in the same
    // message.
    if (!dir.empty() && !std::filesystem::is_directory(dir, ec))
        nrerror("Output directory " + dir.string() + " does not exist");
    // "results/" passes the directory test above, because its parent is "results", and is stopped
    // here.
    if (request.base.empty() || request.base.back() == '/')
        nrerror("Output base name " + request.base + " names no file");
}

// The tables shared by the steps of the analysis.
struct Structure {
    LVector ry, res_num;
    CMatrix names, bseq;
    DMatrix xyz;
    CVector res_name, chain;
    long num = 0, num_bp = 0;
    LVector c1, rn9, p_list, o4, rc8, chi, backbone, sugar, base_list;
    long num_backbone = 0, num_base = 0;
};

long analyse(const HelixAnalysisRequest& request, std::FILE* out, const std::string& side) {
    // Input and its checks, chain breaks, atom lists and the helix axis.
    Structure s;
    std::string strands[2] = {"strand I", "strand II"};
    if (is_pdb_file(request.input)) {
        const PdbStrands pdb = read_pdb_strands(request.input, request.chain1, request.chain2);
        // The labels take the chains the reader settled on, as the request may hold 0; they read
        // like "strand I (chain A)".
        strands[0] += " (chain " + std::string(1, pdb.chain1) + ")";
        strands[1] += " (chain " + std::string(1, pdb.chain2) + ")";
        get_data_lines(s.ry, s.names, s.bseq, s.xyz, s.res_name, s.chain, s.res_num, s.num,
                       s.num_bp, pdb.lines, request.input, out);
    } else {
        get_data(s.ry, s.names, s.bseq, s.xyz, s.res_name, s.chain, s.res_num, s.num, s.num_bp,
                 request.input, out);
    }
    check_residue_atoms(s.names, s.res_name, s.res_num, s.num, s.num_bp, request.input);
    // Must follow check_residue_atoms, which guarantees the atoms this check measures.
    check_pairing(s.names, s.res_name, s.res_num, s.xyz, s.num, s.num_bp, request.input);
    const ChainBreaks breaks = find_chain_breaks(s.names, s.res_name, s.res_num, s.xyz, s.num,
                                                 s.num_bp, request.input, strands);
    get_list(s.c1, s.rn9, s.p_list, s.o4, s.rc8, s.chi, s.backbone, s.num_backbone, s.sugar,
             s.base_list, s.num_base, s.ry, s.names, s.num_bp, s.num, s.xyz,
             lone_five_prime_p(s.names, s.res_name, s.res_num, s.num, s.num_bp));
    check_p_residues(s.p_list, s.res_name, s.res_num, s.num, s.num_bp);
    set_str(s.xyz, s.c1, s.rn9, s.rc8, s.base_list, s.res_num, s.num_base, s.num, s.num_bp, out,
            breaks);
    // Half the P list, the count that goes with it as num_bp goes with c1: 22 entries give 11.
    const long p_count = s.p_list.size() / 2;

    // Frames, local and global parameters, classification.
    DMatrix xa, ya, za, org, mst_frames, mst_orig, bp_par, phos;
    // Set by get_frame and, like mean_twist from VOLK_par, needed later by classify.
    long dir_sum = 0;
    double mean_twist = 0.0;
    get_frame(xa, ya, za, org, dir_sum, s.ry, s.rc8, s.num_bp, s.base_list, s.num_base, s.res_num,
              s.names, s.xyz, s.bseq, out);
    VOLK_par(mst_frames, mst_orig, bp_par, phos, mean_twist, xa, ya, za, org, s.p_list, p_count,
             s.num_bp, s.bseq, s.xyz, side, out, nullptr, breaks);
    TIRN_par(xa, ya, za, org, s.num_bp, s.bseq, bp_par, side, out, breaks);
    classify(phos, s.num_bp, s.bseq, dir_sum, out, mean_twist, breaks);

    // Backbone, sugar, cylindrical coordinates, lambda and grooves.
    main_chain(s.backbone, s.num_backbone, s.chi, s.num_bp, s.xyz, s.bseq, out, breaks);
    sugar_ana(s.sugar, s.num_bp, s.xyz, s.bseq, out);
    polar_coord(s.p_list, p_count, "P", s.xyz, s.bseq, out, breaks);
    polar_coord(s.c1, s.num_bp, "C1'", s.xyz, s.bseq, out, breaks);
    get_lambda(s.c1, s.rn9, s.rc8, s.num_bp, s.xyz, s.bseq, out);
    groove_width(s.p_list, p_count, s.o4, s.xyz, s.num_bp, s.bseq, out);

    // Side files of the steps and of the turned structure.
    wrt_mst(s.names, s.res_name, s.chain, s.res_num, s.xyz, s.bseq, s.num, s.num_bp, mst_frames,
            mst_orig, side);
    wrt_hel_dat(s.num, s.names, s.res_name, s.chain, s.res_num, s.xyz, s.base_list, s.num_base,
                side);
    return s.num_bp;
}

}  // namespace

std::vector<std::string> analysis_output_files(const std::string& base) {
    std::vector<std::string> files;
    // For base "B" this gives "B.out" first, then "B.volk" and the rest; run_helix_analysis relies
    // on entry 0 being the main output.
    for (const char* e : kEndings) files.push_back(base + "." + e);
    return files;
}

long run_helix_analysis(const HelixAnalysisRequest& request) {
    check_paths(request);

    // Every file is kept under a temporary name until the whole analysis has
    // succeeded; a stop (or an interruption) removes them all.
    mc::remove_temporaries_on_interrupt();
    // Declared before out, so when analyse throws, the stream is destroyed before the stage.
    mc::OutputStage stage;
    const std::vector<std::string> finals = analysis_output_files(request.base);
    OutputStream out(finals[0]);
    const long pairs = analyse(request, out.get(), request.base + ".");
    // Closed before the commit, so the main output is complete when it gets its final name.
    out.close();
    try {
        stage.commit();
    } catch (const mc::Error& e) {
        // Rethrown through nrerror so that callers meet StructureError here too; the return below
        // is reached only after a successful commit.
        nrerror(e.what());
    }
    return pairs;
}

}  // namespace structure
