/*
 * Each test feeds a scripted list of answers to one of three interactive builders, `std_VOLK`,
 * `dimer_VOLK` or `trimer_VOLK`, and checks the step rows, prompts, output files or error text
 * that come back. The fixture supplies a fresh working directory and a data root with a
 * `BendModel` folder, which the builders find through the `VELMORA` variable. `run` does the
 * redirection and returns the results in a `ModelRun`. Small generators write model files with
 * predictable numbers, so expected rows can be computed from an entry's position. A test writes
 * its model and sequence files before it calls `run`.
 */
#include "structure/rebuild/sequence_models.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "structure/dialogue/console.hpp"
#include "tests/structure/rebuild_support.hpp"
#include "tests/structure/structure_error.hpp"
#include "tests/support/files.hpp"
#include "tests/support/tolerance.hpp"

namespace {

using namespace structure;
using rebuildtest::ScopedEnv;
using rebuildtest::StdinText;
using structuretest::structure_error;
using testsupport::close_to;
using Row = std::array<double, 6>;

// A run of one of the sequence models, with its answers on standard input,
// in a fresh working directory.
struct ModelRun {
    long num = 0;
    CMatrix strands = strand_strings();
    // Rows 1..200 and columns 1..6 (shift, slide, rise, tilt, roll, twist). A test must stay
    // within 200 pairs; the longest run here has 65.
    DMatrix step_par{1, 200, 1, 6};
    std::string out;
};

// Members are declared in dependency order: `cwd_` is built from `work_` and `velmora_` from
// `root_`. Destruction runs in reverse, so the scoped settings end before the directories they
// name are removed.
class SequenceModels : public testing::Test {
  protected:
    void SetUp() override { std::filesystem::create_directories(root_.path() / "BendModel"); }

    // Answers are consumed line by line in the order the dialogue asks, so a missing or extra line
    // shifts the later answers. The builder fills `num`, `strands` and `step_par` through
    // references.
    ModelRun run(void (*source)(long&, CMatrix&, DMatrix&), const std::string& answers) {
        StdinText in(answers);
        ModelRun r;
        testing::internal::CaptureStdout();
        // Google Test allows one stdout capture at a time. Without this handler a throwing builder
        // would leave the capture open, and the next `run` in the same test could not start its
        // own; the error tests call `run` several times in a row.
        try {
            source(r.num, r.strands, r.step_par);
        } catch (...) {
            testing::internal::GetCapturedStdout();  // the capture ends with the error
            throw;
        }
        r.out = testing::internal::GetCapturedStdout();
        return r;
    }
    // A model file of our own below the data root's BendModel.
    void model_file(const std::string& name, const std::string& text) {
        testsupport::write_file(root_.path() / "BendModel" / name, text);
    }
    std::string model_path(const std::string& name) const {
        return (root_.path() / "BendModel" / name).string();
    }
    // The data root: the shipped data, or our own model files.
    void use_root(const std::string& root) {
        // The old setting is destroyed before the new one is built. A plain assignment would
        // construct the new object first and destroy the old one afterwards, so the old destructor
        // would act on the variable after the new value was set.
        velmora_.reset();
        velmora_ = std::make_unique<ScopedEnv>("VELMORA", root);
    }
    void use_shipped_data() { use_root(rebuildtest::data_root()); }

    testsupport::TempDir work_;
    testsupport::ScopedCwd cwd_{work_.path()};
    testsupport::TempDir root_;
    std::unique_ptr<ScopedEnv> velmora_ =
        std::make_unique<ScopedEnv>("VELMORA", root_.path().string());
};

// `expected` counts from 0 and `par` from 1, hence the `j - 1`. EXPECT rather than ASSERT lets one
// failure report all the differing columns of the row.
void expect_row(const Row& expected, const DMatrix& par, long k) {
    for (long j = 1; j <= 6; ++j)
        EXPECT_TRUE(close_to(expected[static_cast<std::size_t>(j - 1)], par[k][j], {1e-12, 1e-12}))
            << "row " << k << " column " << j;
}

// ---- std_VOLK -----------------------------------------------------------

struct StdCase {
    const char* label;
    std::string answers;
    long num;
    std::vector<Row> rows;  ///< rows 2, 3, ... cycling
};

// The answers are the form, the source of the sequence (1 for a file, 2 for typed), the sequence,
// the number of repeats and the output name. Pairs are bases times repeats: AC three times gives
// 6. Row 1 is zero because the first pair has no step before it.
TEST_F(SequenceModels, RegularFormsFillEveryStepRowOneIsZero) {
    const Row b{0, 0, 3.38, 0, 0, 36}, a{0, -1.5, 3.23, 0, 12, 32}, cform{0, 1, 3.36, 0, -6, 40};
    const Row zcg{0, 5, 3.19, 0, 0, -10}, zgc{0, 0, 3.85, 0, 0, -50};
    const StdCase cases[] = {
        {"empty choice: B-DNA", "\n2\nAC\n3\n\n", 6, {b}},
        {"choice out of range: B-DNA", "9\n2\nA\n4\n\n", 4, {b}},
        {"A-DNA", "1\n2\nG\n3\n\n", 3, {a}},
        {"C-DNA", "3\n2\nT\n2\n\n", 2, {cform}},
        {"Z-DNA on five pairs", "4\n2\nCGCGC\n1\n\n", 5, {zcg, zgc}},
        {"own values, asked again",
         "5\n1 2 3\nnone\n0.5 -1 3.4 2 8 30\n2\nAT\n2\n\n",
         4,
         {{0.5, -1, 3.4, 2, 8, 30}}},
    };
    for (const StdCase& c : cases) {
        SCOPED_TRACE(c.label);
        const ModelRun r = run(std_VOLK, c.answers);
        ASSERT_EQ(c.num, r.num);
        expect_row({0, 0, 0, 0, 0, 0}, r.step_par, 1);
        // Row k describes the step from pair k - 1 to pair k. For CGCGC, rows 2 and 4 take index 0
        // (the CG step) and rows 3 and 5 take index 1 (the GC step).
        for (long k = 2; k <= r.num; ++k)
            expect_row(c.rows[static_cast<std::size_t>(k - 2) % c.rows.size()], r.step_par, k);
    }
}

TEST_F(SequenceModels, RegularFormMenuAndTheRetryOfOwnValues) {
    // The line with five numbers is refused and the line with six is accepted. The three empty
    // answers then leave the sequence dialogue to its defaults, which give the 10 pairs expected
    // below.
    const ModelRun r = run(std_VOLK, "5\n1 2 3 4 5\n1 2 3 4 5 6\n\n\n\nform.dat\n");
    // Comparing the found position with 0 requires the output to start with this text. The message
    // about six parameters therefore has to appear once, directly before the sequence dialogue.
    EXPECT_EQ(0u, r.out.find("1. Standard A-form DNA (Twist=32, Roll=12, Slide=-1.5A)\n"
                             "2. Standard B-form DNA (Twist=36, Roll= 0, Slide=   0A)\n"
                             "3. Standard C-form DNA (Twist=40, Roll=-6, Slide=   1A)\n"
                             "4. Standard Z-form DNA (Twist=-10, Slide=5A for CG step)\n"
                             "                        Twist=-50, Slide=0A for GC step)\n"
                             "5. Other regular double helical structures\n"
                             "Input your choice (1-5, Dft 2): \n"
                             "Input 6 step parameters in the order of: \n"
                             "Shift  Slide  Rise  Tilt  Roll  Twist\n"
                             "Six step-parameters needed. Try again!\n\nInput the base sequence:"));
    EXPECT_NE(std::string::npos,
              r.out.find("\nOutput sequence VOLK parameter data file name (Dft VOLK_seq.dat): "));
    EXPECT_EQ(10, r.num);
    EXPECT_TRUE(std::filesystem::exists("form.dat"));
}

// The empty form answer selects B-DNA and the empty last answer selects the default file name,
// which is resolved in the temporary working directory.
TEST_F(SequenceModels, SequenceFileListsBothStrandsOfEveryPair) {
    run(std_VOLK, "\n2\nGA\n1\n\n");
    EXPECT_EQ(
        "    2 base-pairs\n"
        "       Shift   Slide    Rise    Tilt    Roll   Twist\n"
        "G-C     0.00    0.00    0.00    0.00    0.00    0.00\n"
        "A-T     0.00    0.00    3.38    0.00    0.00   36.00\n",
        testsupport::read_file("VOLK_seq.dat"));
}

// Each script ends at the answer that should cause the error. If the builder carried on, it would
// run out of input or return, and the text compared would differ.
TEST_F(SequenceModels, DialoguesStopInOrder) {
    // Own values: the input ends before a line holds six numbers.
    EXPECT_EQ(structure_error([&] { run(std_VOLK, "5\n1 2 3\n"); }), "Unexpected end of input");
    // A negative or absurd number of repeats.
    EXPECT_EQ(structure_error([&] { run(std_VOLK, "2\n2\nAC\n-4\n"); }),
              "The number of repeats must not be negative (-4)");
    // Two bases times 99999999999 is far above the limit, and the count itself exceeds a 32-bit
    // integer, so the limit has to be reported without a wrapped value slipping under it.
    EXPECT_EQ(structure_error([&] { run(std_VOLK, "2\n2\nAC\n99999999999\n"); }),
              "The sequence is longer than 100000 bases");
    // An empty sequence file gives no pair to build.
    testsupport::write_file("empty.seq", "\n");
    EXPECT_EQ(structure_error([&] { run(std_VOLK, "2\n1\nempty.seq\n"); }),
              "The base sequence is empty: no base pair to build");
}

// ---- dimer_VOLK ---------------------------------------------------------

// A dimer model whose entry i (1..10) holds i, 10 + i, ..., 50 + i.
std::string dimer_text(const std::vector<std::string>& steps) {
    // Three lines precede the entries in a model file. The third entry, for example, becomes `AG 3
    // 13 23 33 43 53`.
    std::string text = "free line 1\nfree line 2\nstep shift slide rise tilt roll twist\n";
    for (std::size_t i = 0; i < steps.size(); ++i) {
        text += steps[i];
        for (int j = 0; j < 6; ++j) text += " " + std::to_string(10 * j + static_cast<int>(i) + 1);
        text += "\n";
    }
    return text;
}

// Reading a step from the opposite strand reverses the sign of shift and tilt and leaves the other
// four values alone. Entry 9 is 9 19 29 39 49 59, and its complement is -9 19 29 -39 49 59.
Row dimer_entry(int i, bool complementary = false) {
    Row r;
    for (int j = 0; j < 6; ++j) r[static_cast<std::size_t>(j)] = 10.0 * j + i;
    if (complementary) r[0] = -r[0], r[3] = -r[3];
    return r;
}

// The position in this list, counted from 1, is the entry number used by `dimer_entry`. Ten steps
// cover all 16, since TT, TC, CT, CC, GT and TG are complements of listed ones. The lower-case
// `cg` checks that a model file may use either case.
const std::vector<std::string> kDimerOrder{"AA", "GA", "AG", "GG", "AT",
                                           "AC", "GC", "TA", "CA", "cg"};

TEST_F(SequenceModels, DimerStepsAndTheirComplements) {
    model_file("mine", dimer_text(kDimerOrder));
    // Steps of CATGGTTTC: CA AT TG GG GT TT TT TC.
    const ModelRun r = run(dimer_VOLK, "5\nmine\n2\nCATGGTTTC\n1\n\n");
    EXPECT_EQ(0u, r.out.find("Choose from one of the following dimer models\n1. Calladine\n"
                             "2. Bolshoy\n3. De Santis\n4. Average step parameters from X-ray "
                             "structures\n5. User defined model\nYour choice (1-5, Dft 4): "
                             "Name of your model data file: "));
    ASSERT_EQ(9, r.num);
    expect_row({0, 0, 0, 0, 0, 0}, r.step_par, 1);
    expect_row(dimer_entry(9), r.step_par, 2);        // CA
    expect_row(dimer_entry(5), r.step_par, 3);        // AT
    expect_row(dimer_entry(9, true), r.step_par, 4);  // TG from CA
    expect_row(dimer_entry(4), r.step_par, 5);        // GG
    expect_row(dimer_entry(6, true), r.step_par, 6);  // GT from AC
    expect_row(dimer_entry(1, true), r.step_par, 7);  // TT from AA
    // Row 8 is the second TT and would repeat row 7, so the list goes straight to the last step.
    expect_row(dimer_entry(2, true), r.step_par, 9);  // TC from GA
}

TEST_F(SequenceModels, ShippedDimerModelsReadInTheirOrder) {
    use_shipped_data();
    // The empty answer and the out-of-range 7 must also lead to a usable model. The check is a
    // loose bound on the rise of the first step, so it does not depend on the exact shipped
    // numbers.
    for (const char* choice : {"1", "2", "3", "4", "", "7"}) {
        SCOPED_TRACE(choice);
        const ModelRun r = run(dimer_VOLK, std::string(choice) + "\n2\nACGT\n3\n\n");
        EXPECT_EQ(12, r.num);
        EXPECT_GT(r.step_par[2][3], 3.0);  // a rise
    }
}

TEST_F(SequenceModels, BadDimerModelsStopBeforeTheSequence) {
    std::vector<std::string> swapped = kDimerOrder;
    // GG now stands third, where AG is expected. The script ends with the model name, so the error
    // has to come from reading the model.
    std::swap(swapped[2], swapped[3]);
    model_file("swapped", dimer_text(swapped));
    EXPECT_EQ(structure_error([&] { run(dimer_VOLK, "5\nswapped\n"); }),
              "Base step in wrong order!!!");
    model_file("short", "a\nb\nc\nAA 1 2 3 4 5 6\nGA 1 2 3\n");
    EXPECT_EQ(structure_error([&] { run(dimer_VOLK, "5\nshort\n"); }),
              "Model file " + model_path("short") + ": entry 2 lacks a number");
    // These are inputs a plain `strtod` would let through: special values, a hexadecimal float, a
    // number that overflows to infinity, and a number followed by a stray letter.
    for (const char* bad : {"nan", "inf", "0x1p3", "1e999", "3.4A"}) {
        model_file("bad", std::string("a\nb\nc\nAA 1 2 ") + bad + " 4 5 6\n");
        EXPECT_EQ(structure_error([&] { run(dimer_VOLK, "5\nbad\n"); }),
                  "Model file " + model_path("bad") + ": entry 1: '" + bad +
                      "' is not a finite decimal number");
    }
    EXPECT_EQ(structure_error([&] { run(dimer_VOLK, "5\nabsent\n"); }), "Failed to open file ...");
}

// ---- trimer_VOLK --------------------------------------------------------

std::string reverse_complement(const std::string& s) {
    // Input must be upper-case A, C, G and T, because any character other than A, T or C turns
    // into C. GAT gives ATC.
    std::string r;
    for (auto it = s.rbegin(); it != s.rend(); ++it)
        r += (*it == 'A') ? 'T' : (*it == 'T') ? 'A' : (*it == 'C') ? 'G' : 'C';
    return r;
}

// The 32 entries: every trinucleotide that sorts before its partner.
std::vector<std::string> trimer_words() {
    std::vector<std::string> words;
    const std::string bases = "ACGT";
    for (char a : bases)
        for (char b : bases)
            for (char c : bases) {
                const std::string t{a, b, c};
                // A word of three bases cannot equal its own reverse complement, as the middle
                // base would have to pair with itself. The strict comparison therefore keeps
                // exactly one of each pair, 32 of 64, in alphabetical order.
                if (t < reverse_complement(t)) words.push_back(t + "-" + reverse_complement(t));
            }
    return words;
}

// `values` needs at least as many elements as `words`. `std::to_string` writes six decimals, which
// is exact for the whole and half numbers used here.
std::string trimer_text(const std::vector<std::string>& words, const std::vector<double>& values) {
    std::string text = "free\nfree\nfree\n";
    for (std::size_t i = 0; i < words.size(); ++i)
        text += words[i] + "  " + std::to_string(values[i]) + "\n";
    return text;
}

std::vector<double> ramp(double first, double step) {
    std::vector<double> v;
    for (int i = 0; i < 32; ++i) v.push_back(first + step * i);
    return v;
}

// A sequence holding every trinucleotide (a de Bruijn sequence of order 3).
std::string all_trinucleotides() {
    const std::string bases = "ACGT";
    std::string seq;
    std::vector<int> a(4 * 3, 0);
    std::vector<int> out;
    // `t` is the position to fill and `p` the period of the prefix so far; `a[0]` stays 0 and
    // seeds the first position. The lambda receives itself as `self` because it cannot name itself
    // while its type is being deduced.
    auto db = [&](auto&& self, int t, int p) -> void {
        if (t > 3) {
            // A prefix is emitted only if its period divides 3, and then just one period of it.
            // The first outputs are A (period 1) and AAC (period 3); a prefix of period 2 is
            // skipped.
            if (3 % p == 0)
                for (int j = 1; j <= p; ++j) out.push_back(a[static_cast<std::size_t>(j)]);
            return;
        }
        a[static_cast<std::size_t>(t)] = a[static_cast<std::size_t>(t - p)];
        self(self, t + 1, p);
        for (int j = a[static_cast<std::size_t>(t - p)] + 1; j < 4; ++j) {
            a[static_cast<std::size_t>(t)] = j;
            self(self, t + 1, t);
        }
    };
    db(db, 1, 1);
    for (int i : out) seq += bases[static_cast<std::size_t>(i)];
    // The generated sequence is cyclic with 64 bases. Repeating its first two bases at the end
    // makes the wrapping words readable in a straight line: 66 bases hold 64 overlapping
    // trinucleotides.
    return seq + seq.substr(0, 2);
}

// The entry (0..31) whose first or second half is the trinucleotide.
int entry_of(const std::vector<std::string>& words, const std::string& tri) {
    // Words have the form `ATC-GAT`, so the halves start at offsets 0 and 4. A trinucleotide and
    // its reverse complement give the same index; -1 means no entry matches.
    for (std::size_t i = 0; i < words.size(); ++i)
        if (words[i].substr(0, 3) == tri || words[i].substr(4, 3) == tri)
            return static_cast<int>(i);
    return -1;
}

TEST_F(SequenceModels, TrimerRollsAreTheModelValuesMappedOntoTheRange) {
    const auto words = trimer_words();
    ASSERT_EQ(32u, words.size());
    model_file("ramp", trimer_text(words, ramp(0.0, 1.0)));
    testsupport::write_file("ten.seq", "GATTACAGCT\n");
    // The answers are user model, its name, minimum roll 2, maximum roll 12, sequence from a file,
    // and the two file names. No repeat count is asked for a sequence file.
    const ModelRun r = run(trimer_VOLK, "3\nramp\n2\n12\n1\nten.seq\nten.dat\n");
    EXPECT_EQ(0u, r.out.find("Choose from one of the following trimer models\n"
                             "1. Satchwell et al's model\n2. Brukner et al's model\n"
                             "3. User defined model\nYour choice (1-3, Dft 1): "
                             "Name of your model data file: Minimum roll (Dft 0.0): "
                             "Maximum roll (Dft: 10.0): "));

    // Ten bases give nine pairs; step row k + 1 takes trinucleotide k.
    ASSERT_EQ(9, r.num);
    EXPECT_EQ(0u, testsupport::read_file("ten.dat").find("    9 base-pairs\n"));
    expect_row({0, 0, 0, 0, 0, 0}, r.step_par, 1);
    const std::string seq = "GATTACAGCT";
    for (long k = 1; k <= 8; ++k) {
        // The ramp makes an entry's value equal to its index, from 0 to 31. GAT belongs to entry
        // 12 (ATC-GAT), so row 2 has a roll of 2 + 10 * 12 / 31, about 5.871.
        const double value = entry_of(words, seq.substr(static_cast<std::size_t>(k - 1), 3));
        expect_row({0, 0, 3.34, 0, 2.0 + 10.0 * value / 31.0, 34.3}, r.step_par, k + 1);
    }
}

TEST_F(SequenceModels, TrimerRangeIsReachedAtBothEnds) {
    // Over a sequence holding all 64 trinucleotides the smallest model value
    // gives the minimum roll and the largest the maximum, also for a model of
    // negative values only.
    model_file("negative", trimer_text(trimer_words(), ramp(-40.0, 0.5)));
    testsupport::write_file("all.seq", all_trinucleotides() + "\n");
    struct Case {
        std::string choice;
        double lo, hi;
    };
    use_shipped_data();
    for (const Case& c : {Case{"1", 0.0, 10.0}, Case{"2", -3.0, 7.5}, Case{"", -1.0, 1.0}}) {
        SCOPED_TRACE(c.choice);
        const ModelRun r = run(trimer_VOLK, c.choice + "\n" + std::to_string(c.lo) + "\n" +
                                                std::to_string(c.hi) + "\n1\nall.seq\n\n");
        // The 66 bases give 65 pairs, so rows 2 to 65 hold one roll for each of the 64
        // trinucleotides.
        ASSERT_EQ(65, r.num);
        double lo = 1e9, hi = -1e9;
        for (long k = 2; k <= r.num; ++k) {
            lo = std::min(lo, r.step_par[k][5]);
            hi = std::max(hi, r.step_par[k][5]);
        }
        EXPECT_TRUE(close_to(c.lo, lo, {1e-12, 0}));
        EXPECT_TRUE(close_to(c.hi, hi, {1e-12, 0}));
    }
    use_root(root_.path().string());
    // The two empty answers take the default range of 0 to 10. The model runs from -40 to -24.5,
    // so a search for its maximum that started at 0 would miss it and the top roll would not reach
    // 10.
    const ModelRun r = run(trimer_VOLK, "3\nnegative\n\n\n1\nall.seq\n\n");
    double hi = -1e9;
    for (long k = 2; k <= r.num; ++k) hi = std::max(hi, r.step_par[k][5]);
    EXPECT_TRUE(close_to(10.0, hi, {1e-12, 0}));
}

TEST_F(SequenceModels, BadTrimerModelsAndRangesStop) {
    auto words = trimer_words();
    // The mapping divides by the difference between the largest and smallest model value, which is
    // 0 here.
    model_file("flat", trimer_text(words, std::vector<double>(32, 4.0)));
    EXPECT_EQ(structure_error([&] { run(trimer_VOLK, "3\nflat\n"); }),
              "All values of the trimer model " + model_path("flat") +
                  " are equal: they span no roll range");
    auto gap = words;
    // The file still has 32 well-formed entries, but ACA-TGT appears twice and ACC-GGT is gone.
    // The error must name the missing ACC.
    gap[5] = gap[4];
    model_file("gap", trimer_text(gap, ramp(0.0, 1.0)));
    EXPECT_EQ(structure_error([&] { run(trimer_VOLK, "3\ngap\n"); }),
              "Trimer model " + model_path("gap") + " has no entry for " + words[5].substr(0, 3));
    auto odd = words;
    odd[0] = "AAA-TTG";
    model_file("odd", trimer_text(odd, ramp(0.0, 1.0)));
    EXPECT_EQ(structure_error([&] { run(trimer_VOLK, "3\nodd\n"); }),
              "There are mismatched bases!");
    odd[0] = "AAATTT";
    model_file("short", trimer_text(odd, ramp(0.0, 1.0)));
    EXPECT_EQ(structure_error([&] { run(trimer_VOLK, "3\nshort\n"); }),
              "Model file " + model_path("short") +
                  ": entry 1 is not a seven-character word such as AAA-TTT: AAATTT");
    model_file("ramp", trimer_text(words, ramp(0.0, 1.0)));
    EXPECT_EQ(structure_error([&] { run(trimer_VOLK, "3\nramp\n5\n1\n"); }),
              "Error roll angle range!");
    // Answers that are not finite decimals are asked again.
    EXPECT_EQ(structure_error([&] { run(trimer_VOLK, "3\nramp\nabc\nnan\n5\n1e999\n1\n"); }),
              "Error roll angle range!");
}

}  // namespace
