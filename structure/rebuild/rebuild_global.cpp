/*
 * Builds helices from parameters given relative to one straight axis. Each source fills the
 * strands and the global table, from a built-in or typed form, a sequence file or an exact file,
 * and the dialogue then derives the direction flag from the mean twist. Both writers turn the
 * table into frames through global_frames, which sums rise and twist from row to row, so those two
 * columns must hold the increment leading to each pair. The regular forms are shifted by one row
 * to meet this before they are saved and used.
 */
#include "structure/rebuild/rebuild_global.hpp"

#include <cstdio>
#include <cstring>

#include "structure/dialogue/console.hpp"
#include "structure/geometry/geometry.hpp"
#include "structure/rebuild/helix_model.hpp"
#include "structure/numerics/limits.hpp"
#include "structure/io/parameter_files.hpp"
#include "structure/rebuild/rebuild_dialogue.hpp"
#include "structure/numerics/vecmat.hpp"

namespace structure {

namespace {

// The regular forms: X-disp, Y-disp, rise, inclination, tip, twist.
constexpr double kFormA[6] = {-4.5, 0.0, 2.6, 19.0, 0.0, 33.0};
constexpr double kFormB[6] = {0.0, 0.0, 3.4, -6.0, 0.0, 36.0};
constexpr double kFormC[6] = {0.9, 0.0, 3.3, -8.0, 0.0, 39.0};
constexpr double kFormZcg[6] = {-3.0, -2.2, 3.7, 6.0, 0.0, -11.0};
constexpr double kFormZgc[6] = {-3.0, 2.2, 3.7, 6.0, 0.0, -49.0};
constexpr long kZForm = 4;
constexpr long kUserForm = 5;

constexpr long kRegularSource = 1;
constexpr long kSequenceSource = 2;
constexpr long kExactSource = 3;
constexpr long kQuit = 4;

// Copies a zero-based array of six into the one-based columns of row k.
void set_row(DMatrix& par, long k, const double* values) {
    for (long j = 1; j <= 6; ++j) par[k][j] = values[j - 1];
}

}  // namespace

void std_TIRN(long& num, CMatrix& strands, DMatrix& glb_par) {
    // The form, or six values of the user's own.
    std::puts("1. Standard A-form DNA (Twist=33, Rise=2.6, Incl=19, X_disp=-4.5)");
    std::puts("2. Standard B-form DNA (Twist=36, Rise=3.4, Incl=-6)");
    std::puts("3. Standard C-form DNA (Twist=39, Rise=3.3, Incl=-8  X_disp=+0.9)");
    std::puts("4. Standard Z-form DNA (Twist=-11, Y_disp=-2.2 for CG step)");
    std::puts("                        Twist=-49, Y_disp=+2.2 for GC step)");
    std::puts("               Rise=3.7, Incl=6 and X_disp=-3 for all steps");
    std::puts("5. Other regular double helical structures");
    const long choice = ask_choice("Input your choice (1-5, Dft 2): ", 1, 5, 2);
    // Filled only for the user's own form, and read only in that case.
    double user[6];
    if (choice == kUserForm) {
        std::puts("\nInput 6 GLOBAL parameters in the order of: ");
        std::puts("X-disp  Y-disp  Rise  Inclination  Tip  Twist");
        // DRef lets the reader address the zero-based array with indices 1 to 6.
        read_stdin_numbers(DRef(user, 1, 6), 6, "Six Global-parameters needed. Try again!");
    }
    // The Z choice also lands on kFormB here, but the row loop below does not use form for it.
    const double* form = (choice == 1) ? kFormA : (choice == 3) ? kFormC : kFormB;
    if (choice == kUserForm) form = user;

    get_sequence(strands, num);
    // Must precede the table work, because row 1 is written below whatever the count is.
    if (num < 1) nrerror("The base sequence is empty: no base pair to build");

    // Every row, the Z form alternating CG (odd rows) and GC (even rows).
    for (long k = 1; k <= num; ++k) {
        // The alternation follows the row number alone, not the letters that were entered.
        if (choice == kZForm)
            set_row(glb_par, k, (k % 2 == 1) ? kFormZcg : kFormZgc);
        else
            set_row(glb_par, k, form);
    }

    // Rise and twist lead from the previous pair: move them down one row.
    for (long k = num; k >= 2; --k) {
        glb_par[k][3] = glb_par[k - 1][3];
        glb_par[k][6] = glb_par[k - 1][6];
    }
    glb_par[1][3] = 0.0;
    glb_par[1][6] = 0.0;
    // Saved after the shift, so the file holds the rows in the same layout as the table used for
    // the model.
    wrt_seq_TIRN(num, strands, glb_par);
}

void step_TIRN(long& num, CMatrix& strands, DMatrix& glb_par) {
    const std::string path =
        ask_name("Sequence-TIRN parameter file name (Dft TIRN_seq.dat): ", "TIRN_seq.dat");
    read_pair_parameters(path, num, strands, glb_par);

    // Strand II must pair with strand I.
    std::string partner(static_cast<std::size_t>(num) + 1, '\0');
    comp_base(partner.data(), strands[1].data(), num);
    if (std::strcmp(partner.c_str(), strands[2].data()) != 0)
        nrerror("There are mismatched bases!");
}

void exact_TIRN(long& num, CMatrix& strands, DMatrix& bppar, DMatrix& glb_par) {
    const std::string path = ask_name("Name of the TIRN parameter data file: ", "");
    // Here the first table of the file is the base-pair one and the global table comes second,
    // whereas step_TIRN reads its only table as the global one.
    read_pair_parameters(path, num, strands, bppar, &glb_par);
}

void atomic_TIRN(long num, const CMatrix& strands, const DMatrix& bppar, const DMatrix& glb_par,
                 long xdir, const std::string& outpath, PairConvention convention) {
    const std::string set = ask_name("\nBase geometry set to use (Dft NDB96): ", "NDB96");
    // The answer becomes part of the file names: NDB96 gives the prefix "/BaseGeo/NDB96_" below
    // the data root, to which the base letter and ".pdb" are added.
    const std::string prefix = velmora_path("/BaseGeo/" + set + "_");
    write_atomic_model(num, strands, bppar, global_frames(num, glb_par), xdir, prefix, outpath,
                       convention);
}

// The direction flag is accepted but unused, since blocks are placed from the frames alone.
void block_TIRN(long num, const DMatrix& glb_par, long, const std::string& outpath) {
    write_block_model(global_frames(num, glb_par), outpath);
}

void wrt_seq_TIRN(long num, const CMatrix& strands, const DMatrix& glb_par) {
    const std::string path = ask_name(
        "\nOutput sequence TIRN parameter data file name (Dft TIRN_seq.dat): ", "TIRN_seq.dat");
    write_pair_parameters(path, num, strands, glb_par,
                          "       X-dsp   Y-dsp    Rise   Incl.    Tip    Twist\n");
}

void TIRN_build() {
    clear_terminal();
    std::puts("Structure rebuilding based on GLOBAL parameters\n");
    std::puts("1. Uniform regular helix");
    std::puts("2. Use a full set of GLOBAL parameters");
    std::puts("3. Exact structure based on VOLK base-pair & GLOBAL parameters");
    std::puts("4. Quit");
    const long source = ask_choice("Your choice(1-4, Dft 3): ", 1, 4, kExactSource);
    if (source == kQuit) return;

    // The tables and the chosen source.
    CMatrix strands = strand_strings();
    // A block model never reads bppar; an atomic one needs it filled, by the exact file or by
    // set_bppar below.
    DMatrix bppar(1, kMaxBasePairs, 1, 6), glb_par(1, kMaxBasePairs, 1, 6);
    long num = 0;
    if (source == kRegularSource)
        std_TIRN(num, strands, glb_par);
    else if (source == kSequenceSource)
        step_TIRN(num, strands, glb_par);
    else
        exact_TIRN(num, strands, bppar, glb_par);
    DVector mean(1, 6);
    mean_dmatrix(mean, glb_par, num, 6);
    // Column 6 is the twist, whose mean is negative for the Z form once it has two or more pairs.
    const long xdir = get_xdir(mean[6]);

    // The model in the chosen representation.
    std::string model = ask_name("\nOutput data file name (Dft TIRN_gen.out): ", "TIRN_gen.out");
    const long representation = choose_representation();
    if (representation == kAtomicModel) {
        // The exact file holds the parameters the analysis measured; the
        // other sources count them from the standard pair.
        if (source != kExactSource) set_bppar(bppar, num, strands);
        atomic_TIRN(num, strands, bppar, glb_par, xdir, model,
                    source == kExactSource ? PairConvention::kRingFrames
                                           : PairConvention::kIdealPair);
    } else {
        block_TIRN(num, glb_par, xdir, model);
        // From here on the name is that of the connected file, which is the one offered for
        // display.
        model = connect_block_model(model);
    }
    str_display(representation, model);
}

}  // namespace structure
