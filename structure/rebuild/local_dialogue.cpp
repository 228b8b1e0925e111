/*
 * Runs the interactive rebuild from step parameters. The menu choice picks one source, which fills
 * the shared strand and step tables and sets the pair count; everything after it depends on those,
 * so the source must run first. The mean twist then gives the direction flag, and the tables go to
 * either the atomic or the block writer. A chainsim file takes a longer path: it is first parsed
 * into a zero-based parameter table plus text rows, which step_VOLK then turns into the same
 * tables as the other sources.
 */
#include "structure/rebuild/local_dialogue.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "structure/dialogue/console.hpp"
#include "structure/io/files.hpp"
#include "structure/geometry/geometry.hpp"
#include "structure/numerics/decimal.hpp"
#include "structure/numerics/limits.hpp"
#include "structure/rebuild/rebuild_dialogue.hpp"
#include "structure/rebuild/rebuild_local.hpp"
#include "structure/rebuild/sequence_models.hpp"
#include "structure/numerics/vecmat.hpp"

namespace structure {

namespace {

constexpr long kRegularSource = 1;
constexpr long kDimerSource = 2;
constexpr long kTrimerSource = 3;
constexpr long kRunSource = 4;
constexpr long kExactSource = 5;
constexpr long kQuit = 6;

// Does not return, so callers can use the value they have just checked without a further branch.
[[noreturn]] void bad_table(const std::string& path, const std::string& what) {
    nrerror("Step parameter file " + path + ": " + what);
}

// Source 4 from a file: the run's step table, then step_VOLK.
void run_source(long& num, CMatrix& strands, DMatrix& step_par) {
    const std::string path = ask_name(
        "Name of the chainsim step parameter file "
        "(Dft output_dnaflex/output_coordinates_000000.dat): ",
        "output_dnaflex/output_coordinates_000000.dat");
    long n = 0;
    mc::DoubleTable helpars;
    mc::CharTable lines;
    read_step_table(path, n, helpars, lines);
    step_VOLK(num, strands, step_par, n, helpars, lines);
}

}  // namespace

void read_step_table(const std::string& path, long& n, mc::DoubleTable& helpars,
                     mc::CharTable& lines) {
    File fp = open_file(path, "r");
    std::string line;
    if (!read_line(fp.get(), line, path)) bad_table(path, "the file is empty");
    char* end = nullptr;
    // Parsing stops at the first character that is not a digit, so "21 base-pairs" gives 21. No
    // digits at all leaves end at the start of the line, and an overflowing number is clamped to
    // the largest long, which the upper bound then rejects.
    const long pairs = std::strtol(line.c_str(), &end, 10);
    if (end == line.c_str() || pairs < 2 || pairs > kMaxBasePairs)
        bad_table(path, "the first line must give the number of base pairs, 2 to " +
                            std::to_string(kMaxBasePairs));
    n = pairs - 1;
    const int steps = static_cast<int>(n);
    helpars = mc::DoubleTable(6, steps);
    // Rows run from 0 to n + 3, and the width leaves room for kMaxLine characters, the newline and
    // the terminating zero.
    lines = mc::CharTable(steps + 4, static_cast<int>(kMaxLine) + 2);
    if (!read_line(fp.get(), line, path)) bad_table(path, "no header line");
    std::snprintf(lines[1], static_cast<std::size_t>(lines.cols()), "%s\n", line.c_str());

    // One line per pair: its letters and the parameters of the step before it.
    for (long k = 1; k <= pairs; ++k) {
        if (!read_line(fp.get(), line, path))
            bad_table(path, "the line of base pair " + std::to_string(k) + " is missing");
        const std::vector<std::string> w = split_words(line);
        double v[6];
        // The size test comes first because the loop reads words 1 to 6; the loop ends at the
        // first word that fails to parse.
        bool numbers = w.size() >= 7;
        for (int j = 0; numbers && j < 6; ++j)
            numbers = parse_decimal(w[static_cast<std::size_t>(j + 1)], v[j]);
        if (!numbers)
            bad_table(path, "base pair " + std::to_string(k) + " (line " + std::to_string(k + 2) +
                                "): a pair X-Y and six finite decimal numbers expected");
        // With 5 pairs, n is 4: pairs 1 to 4 go to rows 2 to 5 and pair 5 goes to row 7, so
        // nothing is written to row 6.
        const long slot = (k < pairs) ? k + 1 : n + 3;
        std::snprintf(lines[static_cast<int>(slot)], static_cast<std::size_t>(lines.cols()), "%s\n",
                      line.c_str());
        // The numbers of pair 1 must parse but are dropped, since no step leads to it. Pair 2
        // fills column 0 and the last pair column n - 1.
        if (k >= 2)
            for (int j = 0; j < 6; ++j) helpars[j][static_cast<int>(k - 2)] = v[j];
    }
    std::snprintf(lines[0], static_cast<std::size_t>(lines.cols()), "%ld base-pairs \n", pairs);
}

void VOLK_rebuild() {
    clear_terminal();
    std::puts("Structure rebuilding based on LOCAL (VOLK) parameters\n");
    std::puts("1. Uniform regular helix");
    std::puts("2. Dimer model on a base sequence");
    std::puts("3. Trimer (roll) model on a base sequence");
    std::puts("4. Step parameters of a chainsim run (output_coordinates file)");
    std::puts("5. Exact structure based on VOLK base-pair & step parameters");
    std::puts("6. Quit");
    const long source = ask_choice("Your choice(1-6, Dft 5): ", 1, 6, kExactSource);
    if (source == kQuit) return;

    // The tables and the chosen source.
    CMatrix strands = strand_strings();
    // Sized for the largest model because the pair count is known only once the source has run.
    // Only the exact source fills bppar here.
    DMatrix bppar(1, kMaxBasePairs, 1, 6), step_par(1, kMaxBasePairs, 1, 6);
    long num = 0;
    switch (source) {
        case kRegularSource:
            std_VOLK(num, strands, step_par);
            break;
        case kDimerSource:
            dimer_VOLK(num, strands, step_par);
            break;
        case kTrimerSource:
            trimer_VOLK(num, strands, step_par);
            break;
        case kRunSource:
            run_source(num, strands, step_par);
            break;
        // Only choice 5 arrives here: the answer lies in 1 to 6, and 6 has already returned.
        default:
            exact_VOLK(num, strands, bppar, step_par);
            break;
    }
    DVector mean(1, 6);
    mean_dmatrix(mean, step_par, num, 6);
    // Column 6 is the twist.
    const long xdir = get_xdir(mean[6]);

    // The model in the chosen representation.
    std::string model = ask_name("\nOutput data file name (Dft VOLK_gen.out): ", "VOLK_gen.out");
    const long representation = choose_representation();
    if (representation == kAtomicModel) {
        // The exact file holds the parameters the analysis measured; the
        // other sources count them from the standard pair.
        if (source != kExactSource) set_bppar(bppar, num, strands);
        atomic_VOLK(num, strands, bppar, step_par, xdir, model,
                    source == kExactSource ? PairConvention::kRingFrames
                                           : PairConvention::kIdealPair);
    } else {
        block_VOLK(num, step_par, xdir, model);
        // The name is replaced so that the display step below opens the connected model, not the
        // one without backbone bonds.
        model = connect_block_model(model);
    }
    str_display(representation, model);
}

}  // namespace structure
