/*
 * Checks how a fibre is put together from linker steps and rigid cores: index mappings, assembly,
 * junction parameters and the reading of the core files. A core at position p replaces linker step
 * p - 1 by an entry and an exit junction and puts 146 core steps between them. The tests fill the
 * source tables with values that encode their own row and column, so a wrong index shows up as a
 * wrong number. Expected indices are worked out separately by the helpers or written as literals.
 * The last tests read core files from a temporary working directory and rebuild the bundled core
 * as a chain.
 */
#include "mc/fibre/fibre.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "mc/fibre/bodies.hpp"
#include "mc/fibre/fibre_model.hpp"
#include "mc/chain/chain.hpp"
#include "mc/base/data_files.hpp"
#include "mc/base/errors.hpp"
#include "tests/support/files.hpp"
#include "tests/support/process_state.hpp"
#include "tests/support/tolerance.hpp"

namespace {

using testsupport::close_to;

// The order of the letters defines the base-4 digits; tetra_index and full_tetra_table must share
// it or their entry numbers no longer agree.
const char kBases[] = "ACGT";

// Sizes of a fibre with n_link linker steps and the given cores.
struct Fibre {
    // Core positions in ascending order. Core i cuts the linker between bases p - 1 and p.
    std::vector<int> pos;
    int n_link;
    // One linker step is lost and two junctions are gained for each core, a net gain of one
    // flexible step.
    int itot() const { return n_link + static_cast<int>(pos.size()); }
    int len_all() const { return itot() + mc::kCoreSteps * static_cast<int>(pos.size()); }
};

// ---------------------------------------------------------------------------
// Index mappings.

struct MappingCase {
    Fibre fibre;
    int flexible;
    int fibre_step;
};

TEST(FibreIndices, FlexibleToFibreSteps) {
    const Fibre one{{10}, 30};
    const Fibre two{{10, 40}, 60};
    const Fibre adjacent{{10, 11}, 30};
    EXPECT_EQ(one.itot(), 31);
    EXPECT_EQ(one.len_all(), 177);
    // A flexible step m moves up by 146 for each core i with p_i + i <= m. For cores at 10 and 40,
    // step 40 passes core 0 alone and lands on 186, while step 41 passes both and lands on 41 +
    // 292 = 333. Adjacent cores at 10 and 11 still have two flexible steps between them, 10 and
    // 11, the exit of one and the entry of the next.
    const MappingCase cases[] = {
        {one, 0, 0},    {one, 8, 8},         {one, 9, 9},  // entry junction
        {one, 10, 156},                                    // exit junction
        {one, 20, 166}, {one, 30, 176},      {two, 9, 9},         {two, 10, 156},
        {two, 40, 186},  // entry junction of core 1
        {two, 41, 333},  // exit junction of core 1
        {two, 61, 353}, {adjacent, 10, 156}, {adjacent, 11, 157}, {adjacent, 12, 304},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "cores " << c.fibre.pos.size() << " at "
                                          << c.fibre.pos.back() << ", flexible " << c.flexible);
        EXPECT_EQ(mc::fibre_step_of_flexible(c.fibre.pos, c.flexible), c.fibre_step);
        // cmb_link_nucl converts the changed step the same way.
        const Fibre& f = c.fibre;
        // Just the sizes of these tables matter here; the test looks at the returned index and not
        // at the assembled values.
        mc::DoubleTable mc_pars = mc::dbl_aloc2d(6, f.itot()), nucl = mc::dbl_aloc2d(6, 146),
                        all = mc::dbl_aloc2d(6, f.len_all());
        mc::CharTable names_mc = mc::char_aloc2d(f.itot(), 10),
                      names_nucl = mc::char_aloc2d(147, 10),
                      names_all = mc::char_aloc2d(f.len_all(), 10);
        EXPECT_EQ(mc::cmb_link_nucl(mc_pars, nucl, all, names_mc, names_nucl, names_all, f.pos,
                                    f.len_all(), c.flexible),
                  c.fibre_step);
    }
    // 40 + 147 * 1 = 187, the step right after the entry junction at 186.
    EXPECT_EQ(mc::core_first_step(two.pos, 1), 187);
}

// ---------------------------------------------------------------------------
// Assembly: every fibre step holds the flexible or core step that the index
// relations name.

struct Assembly {
    explicit Assembly(const Fibre& f)
        : mc_pars(mc::dbl_aloc2d(6, f.itot())),
          nucl(mc::dbl_aloc2d(6, mc::kCoreSteps)),
          all(mc::dbl_aloc2d(6, f.len_all())),
          names_mc(mc::char_aloc2d(f.itot(), 10)),
          names_nucl(mc::char_aloc2d(mc::kCoreBasePairs, 10)),
          names_all(mc::char_aloc2d(f.len_all(), 10)) {
        // Flexible step m carries 1000 p + m, core step c carries -(1000 p + c + 1).
        for (int p = 0; p < 6; ++p) {
            for (int m = 0; m < f.itot(); ++m) mc_pars[p][m] = 1000 * p + m;
            // The extra 1 keeps core step 0 of parameter 0 negative; without it the value would be
            // 0 and look like flexible step 0.
            for (int c = 0; c < mc::kCoreSteps; ++c) nucl[p][c] = -(1000 * p + c + 1);
        }
        // Four characters on purpose: the assembled fibre must carry the first two, which
        // expect_fibre compares as "GA".
        for (int m = 0; m < f.itot(); ++m) std::strcpy(names_mc[m], "GAxx");
        for (int c = 0; c < mc::kCoreSteps; ++c) std::strcpy(names_nucl[c], "TC");
    }
    mc::DoubleTable mc_pars, nucl, all;
    mc::CharTable names_mc, names_nucl, names_all;
};

// The source of fibre step f: core step (negative: -(c + 1)) or flexible step.
std::vector<int> expected_sources(const Fibre& f) {
    std::vector<int> source;
    int m = 0;
    for (int step = 0; step < f.len_all(); ++step) {
        int core_step = -1;
        for (std::size_t i = 0; i < f.pos.size(); ++i) {
            // Each earlier core shifts the start by 147: its 146 core steps and the one flexible
            // step it adds. A second core at 40 thus starts at 187.
            const int first = f.pos[i] + 147 * static_cast<int>(i);
            if (step >= first && step < first + 146) core_step = step - first;
        }
        // Steps outside the cores take the flexible steps in order. For one core at 10, steps 0 to
        // 9 are flexible 0 to 9, steps 10 to 155 are the core, and step 156 is flexible 10.
        source.push_back(core_step >= 0 ? -(core_step + 1) : m++);
    }
    // The flexible steps must be used up exactly, which guards this helper itself against a wrong
    // core range.
    EXPECT_EQ(m, f.itot());
    return source;
}

// Compares the first length fibre steps with the encoded sources, all six parameters and the name.
// A failed ASSERT leaves this helper but not the calling test.
void expect_fibre(const Fibre& f, const Assembly& a, int length) {
    const std::vector<int> source = expected_sources(f);
    for (int step = 0; step < length; ++step) {
        const int s = source[step];
        for (int p = 0; p < 6; ++p) {
            // For a core step s is -(c + 1), so -(1000 p - s) gives back the stored -(1000 p + c +
            // 1). With p = 2 and c = 4, s is -5 and the value is -2005.
            ASSERT_EQ(a.all[p][step], s >= 0 ? 1000 * p + s : -(1000 * p - s))
                << "fibre step " << step;
        }
        ASSERT_STREQ(a.names_all[step], s >= 0 ? "GA" : "TC");
    }
}

TEST(FibreAssembly, StepsComeFromTheFlexibleAndCoreTables) {
    // The cases include neighbouring cores with no linker step between them, and a fibre whose
    // cores sit at the lowest and highest allowed positions, 2 and 99 for 100 linker steps.
    const Fibre cases[] = {{{10}, 30}, {{10, 40}, 60}, {{10, 11}, 30}, {{2, 50, 51, 99}, 100}};
    for (const Fibre& f : cases) {
        SCOPED_TRACE(::testing::Message() << f.pos.size() << " cores, first " << f.pos[0]);
        Assembly a(f);
        mc::cmb_link_nucl(a.mc_pars, a.nucl, a.all, a.names_mc, a.names_nucl, a.names_all, f.pos,
                          f.len_all(), 0);
        expect_fibre(f, a, f.len_all());
        // The junctions sit at the fibre steps of the index relations.
        for (std::size_t i = 0; i < f.pos.size(); ++i) {
            const int p = f.pos[i], n = static_cast<int>(i);
            // Row 0 holds the bare flexible index, so it can be compared directly. For p = 40 and
            // n = 1 the entry at fibre step 186 holds 40 and the exit at 333 holds 41.
            EXPECT_EQ(a.all[0][p + 147 * n - 1], p + n - 1);
            EXPECT_EQ(a.all[0][p + 147 * n + 146], p + n);
        }
    }
}

// Every core is a run; every core of an assembled fibre repeats core 0, and
// a core whose steps differ in any bit (here -0.0 for 0.0) repeats its own.
TEST(FibreAssembly, RepeatedCoresAreTheCoresEqualToTheFirst) {
    const Fibre f{{10, 40, 70, 71}, 100};
    Assembly a(f);
    mc::cmb_link_nucl(a.mc_pars, a.nucl, a.all, a.names_mc, a.names_nucl, a.names_all, f.pos,
                      f.len_all(), 0);
    std::vector<mc::RepeatedSteps> runs;
    runs.reserve(f.pos.size());
    // Takes, for each core, the index of the core it should repeat. The same vector serves both
    // calls, so a size of 4 after the second one also shows that old runs are replaced and not
    // appended to.
    const auto expect_runs = [&](std::vector<int> sources) {
        mc::repeated_cores(a.all, f.pos, runs);
        ASSERT_EQ(runs.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(runs[i].first, mc::core_first_step(f.pos, i));
            EXPECT_EQ(runs[i].count, mc::kCoreSteps);
            EXPECT_EQ(runs[i].source, mc::core_first_step(f.pos, sources[i])) << "core " << i;
        }
    };
    expect_runs({0, 0, 0, 0});
    // Cores 0 and 1 get the same bits and stay equal. Core 2 gets -0.0, which == would call equal
    // to 0.0, so a comparison by value would wrongly let it repeat core 0.
    for (int i : {0, 1}) a.all[0][mc::core_first_step(f.pos, i)] = 0.0;
    a.all[0][mc::core_first_step(f.pos, 2)] = -0.0;
    a.all[5][mc::core_first_step(f.pos, 3) + 145] += 1e-12;
    expect_runs({0, 0, 2, 3});
    // The last core starts at 71 + 3 * 147 = 512 and needs columns up to 657, but the table now
    // ends at 537. The call must refuse it instead of reading past the end.
    mc::DoubleTable short_table = mc::dbl_aloc2d(6, f.len_all() - 150);
    EXPECT_THROW(mc::repeated_cores(short_table, f.pos, runs), mc::Error);
}

// ---------------------------------------------------------------------------
// Flexible-step tables.

// Model 3 names of a sequence: C + bases 0..2, bases k-1..k+2, bases N-3..N-1 + C.
mc::CharTable model3_names(const std::string& s) {
    const int n = static_cast<int>(s.size());
    mc::CharTable names = mc::char_aloc2d(n - 1, mc::kNameSlot);
    // The two middle letters of a name are the bases that step k joins, also at the ends, where a
    // C fills the missing neighbour. "GATTACA" gives "CGAT" for step 0, "GATT" for step 1 and
    // "ACAC" for step 5. The sequence needs at least three bases.
    for (int k = 0; k < n - 1; ++k) {
        const std::string name = k == 0       ? "C" + s.substr(0, 3)
                                 : k == n - 2 ? s.substr(n - 3, 3) + "C"
                                              : s.substr(k - 1, 4);
        std::strcpy(names[k], name.c_str());
    }
    return names;
}

// Reads the key as a base-4 number, first letter most significant: "ACGT" is 0 * 64 + 1 * 16 + 2 *
// 4 + 3 = 27. The letters must come from kBases, since the result of strchr is used without a
// test.
int tetra_index(const std::string& key) {
    int e = 0;
    for (char c : key) e = 4 * e + static_cast<int>(std::strchr(kBases, c) - kBases);
    return e;
}

// All 256 tetranucleotides in order; entry e carries e in its values.
mc::StepTypeTable full_tetra_table() {
    mc::StepTypeTable t(mc::kTetraEntries);
    t.source = "tetra_test.dat";
    for (int e = 0; e < 256; ++e) {
        // The divisions pick the base-4 digits of e, the inverse of tetra_index; the closing 0
        // ends the string.
        const char name[5] = {kBases[e / 64], kBases[e / 16 % 4], kBases[e / 4 % 4], kBases[e % 4],
                              0};
        std::strcpy(t.names[e], name);
        // Multiples of 0.125 are exact in binary, so the tests can compare these sums without a
        // tolerance.
        for (int p = 0; p < 6; ++p) t.eq[e][p] = e + 0.125 * p;
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 6; ++c) t.stif[e][r][c] = e + 0.01 * (6 * r + c);
    }
    return t;
}

// The generator is passed by reference so that a second call continues the stream instead of
// repeating the same bases.
std::string random_bases(int n, std::mt19937& rng) {
    std::string s;
    for (int i = 0; i < n; ++i) s += kBases[rng() % 4];
    return s;
}

// Holds the inputs and outputs of one prepare_mc call. The input tables are sized by the linker,
// with one step fewer than bases, and the output tables by itot.
struct FlexibleTables {
    FlexibleTables(const std::string& linker, const std::string& core, int itot)
        : names_link(model3_names(linker)),
          names_nucl(mc::char_aloc2d(mc::kCoreBasePairs, mc::kNameSlot)),
          eq_link(mc::dbl_aloc2d(6, static_cast<int>(linker.size()) - 1)),
          stif_link(mc::dbl_aloc3d(static_cast<int>(linker.size()) - 1, 6, 6)),
          eq_mc(mc::dbl_aloc2d(6, itot)),
          stif_mc(mc::dbl_aloc3d(itot, 6, 6)),
          names_mc(mc::char_aloc2d(itot, mc::kNameSlot)) {
        for (int c = 0; c < mc::kCoreSteps; ++c)
            std::strcpy(names_nucl[c], core.substr(c, 2).c_str());
        for (int j = 0; j < eq_link.cols(); ++j) {
            // Linker values start at 5000 and 7000, far above the 0 to 256 range of the full
            // tetranucleotide table, so a step filled from the wrong source cannot pass unnoticed.
            for (int p = 0; p < 6; ++p) eq_link[p][j] = 5000 + j + 0.5 * p;
            stif_link[j][2][3] = 7000 + j;
        }
    }
    mc::CharTable names_link, names_nucl;
    mc::DoubleTable eq_link;
    mc::DoubleTable3 stif_link;
    mc::DoubleTable eq_mc;
    mc::DoubleTable3 stif_mc;
    mc::CharTable names_mc;
};

// The junction keys are the bases that flank each junction step: linker
// p - 2, p - 1 with core 0, 1 at the entry, core 145, 146 with linker p, p + 1
// at the exit; the last core sits at p = n_link - 1, where p + 1 is the last
// linker base.
TEST(FlexibleTables, JunctionKeysAreTheFlankingBases) {
    // The seed is fixed and the output of mt19937 is set by the standard, so the sequences are the
    // same in each run.
    std::mt19937 rng(99);
    const std::string linker = random_bases(41, rng);  // 40 steps
    const std::string core = random_bases(147, rng);
    // Position 2 makes the entry key start at base 0, position 39 makes the exit key end at base
    // 40, and 17 and 18 put two cores next to each other.
    const Fibre f{{2, 17, 18, 39}, 40};
    FlexibleTables t(linker, core, f.itot());
    const mc::StepTypeTable tetra = full_tetra_table();
    mc::prepare_mc(t.eq_link, t.eq_mc, t.names_mc, t.names_link, t.names_nucl, f.pos, tetra,
                   f.itot(), t.stif_link, t.stif_mc);

    // Marks the flexible steps that have been checked, so that the end of the test can show none
    // was missed.
    std::vector<bool> seen(f.itot(), false);
    for (std::size_t i = 0; i < f.pos.size(); ++i) {
        // Core i has i extra flexible steps before it, so its entry is p + i - 1 and its exit
        // comes next. For the core at 39, with i = 3, these are 41 and 42.
        const int p = f.pos[i], entry = p + static_cast<int>(i) - 1;
        const std::string entry_key = linker.substr(p - 2, 2) + core.substr(0, 2);
        const std::string exit_key = core.substr(145, 2) + linker.substr(p, 2);
        SCOPED_TRACE("core at " + std::to_string(p) + ": " + entry_key + " " + exit_key);
        EXPECT_EQ(t.eq_mc[0][entry], tetra_index(entry_key));
        EXPECT_EQ(t.eq_mc[5][entry], tetra_index(entry_key) + 0.625);
        EXPECT_EQ(t.stif_mc[entry][4][1], tetra_index(entry_key) + 0.25);
        EXPECT_EQ(t.eq_mc[0][entry + 1], tetra_index(exit_key));
        EXPECT_EQ(t.stif_mc[entry + 1][5][5], tetra_index(exit_key) + 0.35);
        // The name shows the two bases that really meet: linker base p - 1 with the first core
        // base, and at the exit the last core base with linker base p.
        EXPECT_EQ(std::string(t.names_mc[entry]), (std::string{linker[p - 1], core[0]}));
        EXPECT_EQ(std::string(t.names_mc[entry + 1]), (std::string{core[146], linker[p]}));
        seen[entry] = seen[entry + 1] = true;
    }
    // Linker steps keep their values; their names are the two bases they join.
    for (int j = 0; j < f.n_link; ++j) {
        bool replaced = false;
        // Linker step p - 1 joined the bases that the core now separates; it has no flexible step
        // of its own and is skipped.
        for (int p : f.pos) replaced = replaced || j == p - 1;
        if (replaced) continue;
        // Linker step j lies one flexible step further for every core with p_i <= j.
        int m = j;
        for (int p : f.pos) m += p <= j ? 1 : 0;
        EXPECT_EQ(t.eq_mc[3][m], 5000 + j + 1.5);
        EXPECT_EQ(t.stif_mc[m][2][3], 7000 + j);
        EXPECT_EQ(std::string(t.names_mc[m]), linker.substr(j, 2));
        // A linker step must not land on a junction or on another linker step. With the count
        // below, this shows that the mapping is one to one.
        EXPECT_FALSE(seen[m]);
        seen[m] = true;
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), false), 0);
}

TEST(FlexibleTables, LastMatchingEntryWinsAndAMissingKeyStops) {
    const std::string linker = "GATTACAGATTACA";
    const std::string core(147, 'A');
    const Fibre f{{5}, 13};
    // Entry key linker 3, 4 + core 0, 1 = "TAAA"; exit key "AA" + linker 5, 6 = "AACA".
    mc::StepTypeTable tetra(3);
    tetra.source = "stif_small.dat";
    // "TAAA" appears twice, as entries 0 and 2 with values 3 and 5, so the 5 expected at the entry
    // step shows that the later one wins.
    const char* names[3] = {"TAAA", "AACA", "TAAA"};
    for (int e = 0; e < 3; ++e) {
        std::strcpy(tetra.names[e], names[e]);
        tetra.eq[e][2] = 3.0 + e;
    }
    FlexibleTables t(linker, core, f.itot());
    mc::prepare_mc(t.eq_link, t.eq_mc, t.names_mc, t.names_link, t.names_nucl, f.pos, tetra,
                   f.itot(), t.stif_link, t.stif_mc);
    // The core at 5 has its entry at flexible step 4 and its exit at step 5.
    EXPECT_EQ(t.eq_mc[2][4], 5.0);
    EXPECT_EQ(t.eq_mc[2][5], 4.0);

    // Renames the sole entry for the exit key. The entry junction still finds its key, so the
    // error has to come from the exit and must name the table, the key and the junction.
    std::strcpy(tetra.names[1], "AACC");
    try {
        mc::prepare_mc(t.eq_link, t.eq_mc, t.names_mc, t.names_link, t.names_nucl, f.pos, tetra,
                       f.itot(), t.stif_link, t.stif_mc);
        FAIL() << "a missing junction key must stop";
    } catch (const mc::InputError& e) {
        EXPECT_EQ(e.file(), "stif_small.dat");
        EXPECT_NE(std::string(e.what()).find("'AACA'"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("exit junction"), std::string::npos) << e.what();
    }
}

// ---------------------------------------------------------------------------
// Core files.

std::string straight_conformation(int steps) {
    std::string text;
    for (int k = 0; k < steps; ++k) text += "0.1 -0.2 3.4 0 0 36\n";
    return text;
}

// The defaults form a valid pair, 146 steps and 147 bases, so a test can spoil one property and
// leave the rest sound.
struct CoreFiles {
    std::string conformation = straight_conformation(146);
    std::string sequence = std::string(147, 'G') + "\n";
};

// Writes under the names read_nucl looks up, so the caller must make this directory the working
// directory before it reads.
void write_core(const testsupport::TempDir& dir, const CoreFiles& files) {
    testsupport::write_file(dir.path() / mc::kCoreConformationFile, files.conformation);
    testsupport::write_file(dir.path() / mc::kCoreSequenceFile, files.sequence);
}

TEST(CoreFiles, WellFormedFilesAreRead) {
    testsupport::TempDir dir;
    CoreFiles files;
    // The first step is split over two lines and the second starts on the line of its end: values
    // are taken in sequence, six per step, whatever the line breaks.
    files.conformation = "0.5 -0.25 3.3\n1 2 36 " + straight_conformation(145);
    // A carriage return and blank lines after the sequence are accepted; further text is not, as
    // the "two lines" case below shows.
    files.sequence = "AC" + std::string(145, 'T') + "\r\n\r\n\n";
    write_core(dir, files);
    testsupport::ScopedCwd cwd(dir.path());
    mc::DoubleTable h = mc::dbl_aloc2d(6, 146);
    mc::CharTable names = mc::char_aloc2d(147, mc::kNameSlot);
    EXPECT_EQ(mc::read_nucl(h, names), 146);
    // The first index is the parameter and the second the step, so the six numbers of a step form
    // a column.
    EXPECT_EQ(h[1][0], -0.25);
    EXPECT_EQ(h[5][0], 36);
    EXPECT_EQ(h[2][145], 3.4);
    EXPECT_STREQ(names[0], "AC");
    EXPECT_STREQ(names[1], "CT");
    EXPECT_STREQ(names[145], "TT");
}

TEST(CoreFiles, MalformedFilesStopWithTheFileAndTheProblem) {
    struct Case {
        const char* what;
        CoreFiles files;
        const char* file;
        const char* message;
    };
    std::vector<Case> cases;
    // Starts from valid files and applies one edit, so the reported problem can be traced to that
    // edit alone.
    auto add = [&](const char* what, auto edit, const char* file, const char* message) {
        Case c{what, CoreFiles{}, file, message};
        edit(c.files);
        cases.push_back(c);
    };
    add(
        "145 steps", [](CoreFiles& f) { f.conformation = straight_conformation(145); },
        mc::kCoreConformationFile, "end of the file");
    add(
        "a value too many", [](CoreFiles& f) { f.conformation += "1\n"; },
        mc::kCoreConformationFile, "more data");
    add(
        "not a number", [](CoreFiles& f) { f.conformation.replace(4, 4, "x.2 "); },
        mc::kCoreConformationFile, "'x.2'");
    add(
        "146 bases", [](CoreFiles& f) { f.sequence = std::string(146, 'A') + "\n"; },
        mc::kCoreSequenceFile, "147 bases but found 146 bases");
    add(
        "148 bases", [](CoreFiles& f) { f.sequence = std::string(148, 'A') + "\n"; },
        mc::kCoreSequenceFile, "found 148 bases");
    add(
        "a foreign letter", [](CoreFiles& f) { f.sequence[20] = 'N'; }, mc::kCoreSequenceFile,
        "'N' at column 21");
    add(
        "two lines", [](CoreFiles& f) { f.sequence += "ACGT\n"; }, mc::kCoreSequenceFile,
        "nothing after the core sequence");
    add(
        "an empty file", [](CoreFiles& f) { f.sequence = "\n\n"; }, mc::kCoreSequenceFile,
        "no sequence");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        write_core(dir, c.files);
        testsupport::ScopedCwd cwd(dir.path());
        mc::DoubleTable h = mc::dbl_aloc2d(6, 146);
        mc::CharTable names = mc::char_aloc2d(147, mc::kNameSlot);
        try {
            mc::read_nucl(h, names);
            ADD_FAILURE() << "no error";
        } catch (const mc::InputError& e) {
            EXPECT_EQ(e.file(), c.file);
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        // Steps of the default file would put 3.4 here. The 0 shows that the table is left alone
        // even when the fault lies at the end of the first file or in the second one.
        EXPECT_EQ(h[2][0], 0.0) << "nothing stored";
    }

    // A missing file: in neither the working directory nor the data directory.
    testsupport::TempDir empty;
    testsupport::ScopedCwd cwd(empty.path());
    // Points the data directory at the same empty place; otherwise a copy of the files found
    // through the environment could satisfy the read.
    testsupport::ScopedEnv data(mc::kDataVariable, empty.path().string());
    mc::DoubleTable h = mc::dbl_aloc2d(6, 146);
    mc::CharTable names = mc::char_aloc2d(147, mc::kNameSlot);
    EXPECT_THROW(mc::read_nucl(h, names), mc::InputError);
}

// The bundled core rebuilt with the chain build: the centroid of its 147
// base-pair origins, in the frame of its first base pair, lies near the
// centre offset of the fibre model.
TEST(CoreFiles, BundledCoreCentroidLiesNearTheCentreOffset) {
    testsupport::TempDir dir;
    testsupport::copy_data_files(dir.path(), {mc::kCoreConformationFile, mc::kCoreSequenceFile});
    testsupport::ScopedCwd cwd(dir.path());
    mc::DoubleTable h = mc::dbl_aloc2d(6, 146);
    mc::CharTable names = mc::char_aloc2d(147, mc::kNameSlot);
    ASSERT_EQ(mc::read_nucl(h, names), 146);

    // Base pair 0 is the origin and has no row, so 147 base pairs need 146 rows and pos[k] belongs
    // to base pair k + 1.
    mc::DoubleTable pos = mc::dbl_aloc2d(146, 3);
    mc::DoubleTable3 orient = mc::dbl_aloc3d(146, 3, 3), mid = orient, step = orient;
    mc::build_chain(146, 3, h, pos, orient, mid, step);
    double centroid[3] = {0, 0, 0};  // base pair 0 at the origin adds nothing
    // The divisor is 147 and not 146 because the base pair at the origin counts in the mean
    // although it adds nothing to the sum.
    for (int k = 0; k < 146; ++k)
        for (int i = 0; i < 3; ++i) centroid[i] += pos[k][i] / 147;
    // The tolerance pair is absolute, then relative; here 0.1 absolute on each coordinate.
    EXPECT_TRUE(close_to(48.8, centroid[0], {0.1, 0}));
    EXPECT_TRUE(close_to(-2.4, centroid[1], {0.1, 0}));
    EXPECT_TRUE(close_to(27.8, centroid[2], {0.1, 0}));
    const double d[3] = {centroid[0] - mc::FibreConstants{}.nucl_offset[0], centroid[1] - mc::FibreConstants{}.nucl_offset[1],
                         centroid[2] - mc::FibreConstants{}.nucl_offset[2]};
    // Looser than the checks above: it ties the model's own offset to the real centroid, which it
    // has to match just roughly.
    EXPECT_LT(mc::vec_len(d, 3), 2.5);
}

}  // namespace
