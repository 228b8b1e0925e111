/*
 * Creates step-parameter tables from an entered sequence, either with one regular form for the
 * whole helix or with a dimer model that gives each step its own row. Both routes settle the
 * parameters first, then read the sequence, refuse an empty one, clear row 1 and fill rows 2 to
 * num, and end by saving the table through wrt_seq_VOLK. A dimer model file supplies ten steps;
 * the other six are worked out from them, so that a lookup by strand-I letters covers all sixteen.
 */
#include "structure/rebuild/sequence_models.hpp"

#include <cstdio>
#include <cstring>

#include "structure/dialogue/console.hpp"
#include "structure/io/files.hpp"
#include "structure/geometry/geometry.hpp"
#include "structure/dialogue/model_files.hpp"
#include "structure/io/parameter_files.hpp"
#include "structure/rebuild/rebuild_dialogue.hpp"
#include "structure/numerics/vecmat.hpp"

namespace structure {

namespace {

// The regular forms: shift, slide, rise, tilt, roll, twist.
constexpr double kFormA[6] = {0.0, -1.5, 3.23, 0.0, 12.0, 32.0};
constexpr double kFormB[6] = {0.0, 0.0, 3.38, 0.0, 0.0, 36.0};
constexpr double kFormC[6] = {0.0, 1.0, 3.36, 0.0, -6.0, 40.0};
constexpr double kFormZcg[6] = {0.0, 5.0, 3.19, 0.0, 0.0, -10.0};
constexpr double kFormZgc[6] = {0.0, 0.0, 3.85, 0.0, 0.0, -50.0};
constexpr long kZForm = 4;
constexpr long kUserForm = 5;

void set_row(DMatrix& par, long k, const double* values) {
    for (long j = 1; j <= 6; ++j) par[k][j] = values[j - 1];
}

void zero_row(DMatrix& par, long k) {
    for (long j = 1; j <= 6; ++j) par[k][j] = 0.0;
}

// Callers run this straight after get_sequence, before row 1 is touched, because a table without
// pairs has no meaningful first row.
void require_pairs(long num) {
    if (num < 1) nrerror("The base sequence is empty: no base pair to build");
}

}  // namespace

void std_VOLK(long& num, CMatrix& strands, DMatrix& step_par) {
    // The form, or six values of the user's own.
    std::puts("1. Standard A-form DNA (Twist=32, Roll=12, Slide=-1.5A)");
    std::puts("2. Standard B-form DNA (Twist=36, Roll= 0, Slide=   0A)");
    std::puts("3. Standard C-form DNA (Twist=40, Roll=-6, Slide=   1A)");
    std::puts("4. Standard Z-form DNA (Twist=-10, Slide=5A for CG step)");
    std::puts("                        Twist=-50, Slide=0A for GC step)");
    std::puts("5. Other regular double helical structures");
    const long choice = ask_choice("Input your choice (1-5, Dft 2): ", 1, 5, 2);
    double user[6];
    if (choice == kUserForm) {
        std::puts("\nInput 6 step parameters in the order of: ");
        std::puts("Shift  Slide  Rise  Tilt  Roll  Twist");
        read_stdin_numbers(DRef(user, 1, 6), 6, "Six step-parameters needed. Try again!");
    }
    // Choice 4 also lands on kFormB, but the loop below never uses the pointer for it.
    const double* form = (choice == 1) ? kFormA : (choice == 3) ? kFormC : kFormB;
    if (choice == kUserForm) form = user;

    get_sequence(strands, num);
    require_pairs(num);

    // Row 1 has no step; the Z form alternates its CG and GC steps.
    zero_row(step_par, 1);
    for (long k = 2; k <= num; ++k) {
        // Row k holds the step from pair k - 1 to k, so the first step is in row 2 and even rows
        // are the CG ones. Four pairs get the twists 0, -10, -50, -10. No shift of rows is needed,
        // as the values are placed in their final rows at once.
        if (choice == kZForm)
            set_row(step_par, k, (k % 2 == 0) ? kFormZcg : kFormZgc);
        else
            set_row(step_par, k, form);
    }
    wrt_seq_VOLK(num, strands, step_par);
}

namespace {

// The order matters twice: the first ten names must appear in the model file in this sequence, and
// the derived entries refer to them by index. AT, GC, TA and CG are their own reverse complements,
// which is why only six steps remain to be derived.
constexpr const char* kDimerSteps[16] = {"AA", "GA", "AG", "GG", "AT", "AC", "GC", "TA",
                                         "CA", "CG", "TT", "TC", "CT", "CC", "GT", "TG"};
// Entries 11..16 (0-based 10..15) come from these entries, shift and tilt negated.
constexpr int kDerivedFrom[6] = {0, 1, 2, 3, 5, 8};

}  // namespace

DimerModel read_dimer_model(const std::string& path) {
    File fp = open_model(path);
    DimerModel model;
    for (int i = 0; i < 10; ++i) {
        // The names are checked and not sorted, so a file with the right ten steps in another
        // order is refused.
        if (model_word(fp.get(), path, i + 1) != kDimerSteps[i])
            nrerror("Base step in wrong order!!!");
        model.names[i] = kDimerSteps[i];
        for (int j = 0; j < 6; ++j) model.par[i][j] = model_number(fp.get(), path, i + 1);
    }

    // The complementary steps: shift and tilt change sign.
    for (int i = 10; i < 16; ++i) {
        model.names[i] = kDimerSteps[i];
        for (int j = 0; j < 6; ++j) {
            const double sign = (j == 0 || j == 3) ? -1.0 : 1.0;
            // These are the same steps read along the other strand. Entry 14, GT, comes from entry
            // 5, AC: a shift of 0.3 becomes -0.3, while slide, rise, roll and twist are copied
            // unchanged.
            model.par[i][j] = sign * model.par[kDerivedFrom[i - 10]][j];
        }
    }
    return model;
}

void dimer_VOLK(long& num, CMatrix& strands, DMatrix& step_par) {
    std::puts("Choose from one of the following dimer models");
    std::puts("1. Calladine");
    std::puts("2. Bolshoy");
    std::puts("3. De Santis");
    std::puts("4. Average step parameters from X-ray structures");
    std::puts("5. User defined model");
    const long choice = ask_choice("Your choice (1-5, Dft 4): ", 1, 5, 4);
    const char* const files[] = {"dimer_CDM", "dimer_BMHT", "dimer_SPSS", "xray_AB"};
    // The array has four names, so choice 5 must take the other branch before the index is formed;
    // choice 4 uses the last one, index 3.
    const std::string path = (choice == 5) ? user_model_path() : model_path(files[choice - 1]);
    // Reading the model before the sequence means that a bad file stops the run before the user
    // has typed any bases.
    const DimerModel model = read_dimer_model(path);

    get_sequence(strands, num);
    require_pairs(num);

    // Each step by the strand-I letters of its two pairs.
    zero_row(step_par, 1);
    for (long k = 2; k <= num; ++k) {
        // Letters count from 0 and pairs from 1, so pair k is at index k - 1. For the sequence
        // ACG, row 2 looks up "AC" (entry 5) and row 3 "CG" (entry 9).
        const char step[3] = {strands[1][k - 2], strands[1][k - 1], '\0'};
        int i = 0;
        while (i < 16 && model.names[i] != step) ++i;
        // Reaching 16 means that no name matched, and the stop here keeps the row copy below from
        // reading past the table.
        if (i == 16) nrerror(std::string("No dimer step ") + step);
        set_row(step_par, k, model.par[i]);
    }
    wrt_seq_VOLK(num, strands, step_par);
}

void wrt_seq_VOLK(long num, const CMatrix& strands, const DMatrix& step_par) {
    const std::string path = ask_name(
        "\nOutput sequence VOLK parameter data file name (Dft VOLK_seq.dat): ", "VOLK_seq.dat");
    write_pair_parameters(path, num, strands, step_par,
                          "       Shift   Slide    Rise    Tilt    Roll   Twist\n");
}

}  // namespace structure
