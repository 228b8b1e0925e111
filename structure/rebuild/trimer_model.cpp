// The trimer roll model of the local-parameter sequence models (declared in
// sequence_models.hpp).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "structure/dialogue/console.hpp"
#include "structure/dialogue/model_files.hpp"
#include "structure/rebuild/rebuild_dialogue.hpp"
#include "structure/rebuild/sequence_models.hpp"

namespace structure {

namespace {

constexpr int kTrimerEntries = 32;
constexpr double kTrimerRise = 3.34;
constexpr double kTrimerTwist = 34.3;

// Checks that the two halves of an entry word are partners: the complement
// of the reversed second half is the first half.
void check_halves(const std::string& word, const std::string& path, int entry) {
    if (word.size() != 7)
        nrerror("Model file " + path + ": entry " + std::to_string(entry) +
                " is not a seven-character word such as AAA-TTT: " + word);
    char first[4] = {word[0], word[1], word[2], '\0'};
    char reversed[4] = {word[6], word[5], word[4], '\0'};
    char partner[4];
    comp_base(partner, reversed, 3);
    if (std::strcmp(partner, first) != 0) nrerror("There are mismatched bases!");
}

// Every trinucleotide must have an entry, so that every sequence finds its rolls.
void check_coverage(const TrimerModel& model, const std::string& path) {
    const char bases[] = "ACGT";
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b)
            for (int c = 0; c < 4; ++c) {
                const char tri[4] = {bases[a], bases[b], bases[c], '\0'};
                if (trimer_entry(model, tri) < 0)
                    nrerror("Trimer model " + path + " has no entry for " + tri);
            }
}

// A roll limit: the default for an empty answer, else a finite number.
double ask_roll(const char* prompt, double dft) {
    double v = dft;
    ask_decimal(prompt, v);
    return v;
}

}  // namespace

TrimerModel read_trimer_model(const std::string& path) {
    File fp = open_model(path);
    TrimerModel model;
    for (int i = 0; i < kTrimerEntries; ++i) {
        model.words[i] = model_word(fp.get(), path, i + 1);
        check_halves(model.words[i], path, i + 1);
        model.values[i] = model_number(fp.get(), path, i + 1);
    }
    check_coverage(model, path);

    // The linear map onto a roll range needs two different values.
    const auto [lo, hi] = std::minmax_element(model.values, model.values + kTrimerEntries);
    if (*lo == *hi)
        nrerror("All values of the trimer model " + path + " are equal: they span no roll range");
    return model;
}

int trimer_entry(const TrimerModel& model, const char* trinucleotide) {
    for (int i = 0; i < kTrimerEntries; ++i) {
        const std::string& w = model.words[i];
        if (w.compare(0, 3, trinucleotide, 3) == 0 || w.compare(4, 3, trinucleotide, 3) == 0)
            return i;
    }
    return -1;
}

void trimer_VOLK(long& num, CMatrix& strands, DMatrix& step_par) {
    std::puts("Choose from one of the following trimer models");
    std::puts("1. Satchwell et al's model");
    std::puts("2. Brukner et al's model");
    std::puts("3. User defined model");
    const long choice = ask_choice("Your choice (1-3, Dft 1): ", 1, 3, 1);
    const std::string path = (choice == 3)   ? user_model_path()
                             : (choice == 2) ? model_path("trimer_BSSP")
                                             : model_path("trimer_SDT");
    const TrimerModel model = read_trimer_model(path);

    // The roll range, and the model values mapped linearly onto it.
    const double rmin = ask_roll("Minimum roll (Dft 0.0): ", 0.0);
    const double rmax = ask_roll("Maximum roll (Dft: 10.0): ", 10.0);
    if (rmax < rmin) nrerror("Error roll angle range!");
    const auto [lo, hi] = std::minmax_element(model.values, model.values + kTrimerEntries);
    const double vmin = *lo, vmax = *hi;
    double roll[kTrimerEntries];
    for (int i = 0; i < kTrimerEntries; ++i)
        roll[i] = rmin + (rmax - rmin) * (model.values[i] - vmin) / (vmax - vmin);

    // The last entered base only completes the last trinucleotide.
    long entered = 0;
    get_sequence(strands, entered);
    num = entered - 1;
    if (num < 1) nrerror("The trimer model needs a sequence of at least two bases");

    for (long k = 1; k <= num; ++k)
        for (long j = 1; j <= 6; ++j) step_par[k][j] = 0.0;
    for (long k = 2; k <= num; ++k) {
        step_par[k][3] = kTrimerRise;
        step_par[k][6] = kTrimerTwist;
    }
    for (long k = 1; k <= num - 1; ++k) {
        const char* tri = strands[1].data() + (k - 1);
        step_par[k + 1][5] = roll[trimer_entry(model, tri)];
    }
    wrt_seq_VOLK(num, strands, step_par);
}

}  // namespace structure
