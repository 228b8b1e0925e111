/*
 * Assembles the step tables of a fibre from a linker, one rigid core that every nucleosome shares,
 * and the positions of the cores. The core is read first, because its end bases go into the keys
 * that look up the junction steps while the flexible-step tables are built. Those flexible steps
 * and the core are then interleaved into the full fibre, and the runs of core steps are found by
 * comparing the assembled columns. No state is kept between calls: everything passes through the
 * caller's tables, so each stage relies on the earlier one having filled them.
 */
#include "mc/fibre/fibre.hpp"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "mc/base/data_files.hpp"
#include "mc/base/errors.hpp"
#include "mc/base/parse.hpp"
#include "mc/model/step_ranges.hpp"
#include "mc/base/table_checks.hpp"

namespace mc {

namespace {

// The width must exceed `letters`, which leaves one character for the terminator: letters = 2 asks
// for slots of at least three characters. With letters = 1 the check only guarantees that name[0]
// and name[1] can be read.
void require_names(const CharTable& t, int rows, int letters, const char* routine,
                   const char* what) {
    checks::require(t.rows() >= rows && t.cols() > letters, routine, what);
}

// Spare matrices are accepted, but the inner extents must be exactly 6.
void require_matrices(const DoubleTable3& t, int rows, const char* routine, const char* what) {
    checks::require(t.extent0() >= rows && t.extent1() == 6 && t.extent2() == 6, routine, what);
}

// A name slot as text (up to its terminator or the end of the slot).
std::string_view slot_text(const CharTable& names, int row) {
    // strnlen stops at the slot width, so a name that fills its slot without a terminator is not
    // read past its end. The view points into the table and must not outlive it.
    return {names[row], strnlen(names[row], static_cast<std::size_t>(names.cols()))};
}

void set_name(CharTable& names, int row, char first, char second) {
    names[row][0] = first;
    names[row][1] = second;
    names[row][2] = '\0';
}

// The core sequence: one line of 147 bases.
std::string read_core_sequence() {
    const std::string path = model_file(kCoreSequenceFile);
    std::vector<std::string> lines = split_lines(read_text_file(path));
    // find_first_not_of also returns npos for an empty string, so this drops empty lines as well
    // as lines of blanks and tabs, from the end backwards.
    while (!lines.empty() && lines.back().find_first_not_of(" \t") == std::string::npos) {
        lines.pop_back();
    }
    if (lines.empty()) {
        throw InputError(path, 0, "one line of 147 bases", "no sequence");
    }
    // Reached only when an empty first line is followed by text, since a file of nothing but blank
    // lines has already been reduced to no lines.
    if (lines[0].empty()) {
        throw InputError(path, 1, "the core sequence of 147 bases", "an empty line");
    }
    if (lines.size() > 1) {
        throw InputError(path, 2, "nothing after the core sequence", quote(lines[1]));
    }
    const std::string& sequence = lines[0];
    for (std::size_t c = 0; c < sequence.size(); ++c) {
        // strchr also finds the terminator of "ACGT", so a NUL character in the file would pass as
        // a base without the second test.
        if (std::strchr("ACGT", sequence[c]) == nullptr || sequence[c] == '\0') {
            throw InputError(path, 1, "a base A, C, G or T",
                             quote(sequence.substr(c, 1)) + " at column " + std::to_string(c + 1));
        }
    }
    // Tested after the letters, so that a stray character is reported with its column: 147 bases
    // and a trailing space give an error at column 148, not a count of 148.
    if (static_cast<int>(sequence.size()) != kCoreBasePairs) {
        throw InputError(path, 1, std::to_string(kCoreBasePairs) + " bases",
                         std::to_string(sequence.size()) + " bases");
    }
    return sequence;
}

// One junction step from the tetranucleotide entry named `key`; the last
// matching entry wins.
void assign_junction(const StepTypeTable& tetra, const std::string& key, int step,
                     DoubleTable& eq_mc, DoubleTable3& stif_mc, const char* which, int core) {
    bool found = false;
    for (int e = 0; e < tetra.entries(); ++e) {
        // The whole name must equal the key, and the loop goes on after a match so that a later
        // entry overwrites an earlier one.
        if (slot_text(tetra.names, e) != key) continue;
        for (int r = 0; r < 6; ++r) {
            for (int c = 0; c < 6; ++c) stif_mc[step][r][c] = tetra.stif[e][r][c];
        }
        // The index order changes here: the tetranucleotide table is entry by parameter, the
        // flexible table parameter by step.
        for (int p = 0; p < 6; ++p) eq_mc[p][step] = tetra.eq[e][p];
        found = true;
    }
    if (!found) {
        throw InputError(tetra.source, 0,
                         "no tetranucleotide entry for the junction key " + quote(key) + " (" +
                             which + " junction of nucleosome core " + std::to_string(core) + ")");
    }
}

// Writes the fibre steps of flexible steps flex .. flex + count - 1 from
// fibre step `fibre` on, and the 146 core steps from fibre step `core_at`.
struct FibreWriter {
    // The members are references, so the writer must not outlive the tables it is built on.
    const DoubleTable& helpars_mc;
    const DoubleTable& helpars_nucl;
    DoubleTable& helpars_all;
    const CharTable& names_mc;
    const CharTable& names_nucl;
    CharTable& names_all;

    void flexible(int fibre, int flex, int count) const {
        transfer_hel_coord_gen(fibre, fibre + count, helpars_all, flex, helpars_mc);
        transfer_seq_gen(fibre, fibre + count, names_all, flex, names_mc);
    }
    void core(int core_at) const {
        transfer_hel_coord_gen(core_at, core_at + kCoreSteps, helpars_all, 0, helpars_nucl);
        transfer_seq_gen(core_at, core_at + kCoreSteps, names_all, 0, names_nucl);
    }
};

void check_fibre_tables(const char* routine, int itot_mc, int len_all,
                        const DoubleTable& helpars_mc, const DoubleTable& helpars_nucl,
                        const DoubleTable& helpars_all, const CharTable& names_mc,
                        const CharTable& names_nucl, const CharTable& names_all) {
    checks::require_helpars(helpars_mc, itot_mc, routine, "helpars_mc");
    checks::require_helpars(helpars_nucl, kCoreSteps, routine, "helpars_nucl");
    checks::require_helpars(helpars_all, len_all, routine, "helpars_all");
    require_names(names_mc, itot_mc, 2, routine, "names_mc has too few slots");
    require_names(names_nucl, kCoreSteps, 2, routine, "names_nucl has too few slots");
    require_names(names_all, len_all, 2, routine, "names_all has too few slots");
}

}  // namespace

int fibre_step_of_flexible(std::span<const int> nucl_pos, int m) {
    // With positions 2 and 5, step 5 has only core 0 before it (2 <= 5, but 5 + 1 > 5) and maps to
    // 5 + 146 = 151; step 6, the exit junction of core 1, counts both cores and maps to 6 + 292 =
    // 298.
    int before = 0;
    for (std::size_t i = 0; i < nucl_pos.size(); ++i) {
        if (nucl_pos[i] + static_cast<int>(i) <= m) ++before;
    }
    return m + kCoreSteps * before;
}

void transfer_hel_coord_gen(int start, int end, DoubleTable& dest, int first,
                            const DoubleTable& src) {
    // An empty range returns before any check. prepare_mc() needs this when neighbouring cores
    // leave no linker step between them.
    if (start >= end) return;
    checks::require(start >= 0 && first >= 0, "transfer_hel_coord_gen", "negative column");
    checks::require_helpars(dest, end, "transfer_hel_coord_gen", "destination");
    checks::require_helpars(src, first + (end - start), "transfer_hel_coord_gen", "source");
    for (int p = 0; p < 6; ++p) {
        for (int k = start; k < end; ++k) dest[p][k] = src[p][first + (k - start)];
    }
}

void transfer_stif_gen(int start, int end, DoubleTable3& dest, int first, const DoubleTable3& src) {
    if (start >= end) return;
    checks::require(start >= 0 && first >= 0, "transfer_stif_gen", "negative index");
    require_matrices(dest, end, "transfer_stif_gen", "destination has too few 6 x 6 matrices");
    require_matrices(src, first + (end - start), "transfer_stif_gen",
                     "source has too few 6 x 6 matrices");
    for (int k = start; k < end; ++k) {
        for (int r = 0; r < 6; ++r) {
            for (int c = 0; c < 6; ++c) dest[k][r][c] = src[first + (k - start)][r][c];
        }
    }
}

void transfer_seq_gen(int start, int end, CharTable& dest, int first, const CharTable& src) {
    if (start >= end) return;
    checks::require(start >= 0 && first >= 0, "transfer_seq_gen", "negative index");
    require_names(dest, end, 2, "transfer_seq_gen", "destination has too few name slots");
    // Only two letters are read from a source name, so its slots may be one character narrower
    // than those of the destination, which also take a terminator.
    require_names(src, first + (end - start), 1, "transfer_seq_gen",
                  "source has too few name slots");
    for (int k = start; k < end; ++k) {
        const char* name = src[first + (k - start)];
        set_name(dest, k, name[0], name[1]);
    }
}

int read_nucl(DoubleTable& helpars_nucl, CharTable& names_nucl) {
    checks::require_helpars(helpars_nucl, kCoreSteps, "read_nucl", "helpars_nucl");
    require_names(names_nucl, kCoreSteps, 2, "read_nucl", "names_nucl has too few slots");

    // The conformation: exactly 146 steps of six numbers.
    const std::string conformation = model_file(kCoreConformationFile);
    TokenReader in(conformation);
    // Values are staged here, so an error in either file leaves the caller's tables untouched.
    double values[6][kCoreSteps];
    for (int k = 0; k < kCoreSteps; ++k) {
        for (int p = 0; p < 6; ++p) {
            values[p][k] =
                in.number(std::string("the ") + kStepParameterNames[p] + " of core step " +
                          std::to_string(k) + " (146 steps of 6 numbers)");
            check_step_range(p, values[p][k], conformation, in.line(),
                             "of core step " + std::to_string(k));
        }
    }
    in.expect_end("nothing after the 146 steps of 6 numbers");

    // The sequence, checked before anything is stored.
    const std::string sequence = read_core_sequence();
    for (int p = 0; p < 6; ++p) {
        for (int k = 0; k < kCoreSteps; ++k) helpars_nucl[p][k] = values[p][k];
    }
    // 147 bases give 146 overlapping pairs; the last, k = 145, reads base 146, which the length
    // check guarantees.
    for (int k = 0; k < kCoreSteps; ++k) set_name(names_nucl, k, sequence[k], sequence[k + 1]);
    return kCoreSteps;
}

void prepare_mc(const DoubleTable& eq_link, DoubleTable& eq_mc, CharTable& names_mc,
                const CharTable& names_link, const CharTable& names_nucl,
                std::span<const int> nucl_pos, const StepTypeTable& tetra, int itot_mc,
                const DoubleTable3& stif_link, DoubleTable3& stif_mc) {
    const int no_nucl = static_cast<int>(nucl_pos.size());
    // Each core takes one linker step away and puts two junction steps in its place, so the
    // flexible table has one step more per core.
    const int n_link = itot_mc - no_nucl;
    checks::require(no_nucl >= 1 && n_link >= 1, "prepare_mc", "no core or no linker step");
    checks::require_helpars(eq_link, n_link, "prepare_mc", "eq_link");
    checks::require_helpars(eq_mc, itot_mc, "prepare_mc", "eq_mc");
    require_matrices(stif_link, n_link, "prepare_mc", "stif_link has too few 6 x 6 matrices");
    require_matrices(stif_mc, itot_mc, "prepare_mc", "stif_mc has too few 6 x 6 matrices");
    require_names(names_link, n_link, 3, "prepare_mc", "names_link has too few slots");
    require_names(names_mc, itot_mc, 2, "prepare_mc", "names_mc has too few slots");
    require_names(names_nucl, kCoreSteps, 2, "prepare_mc", "names_nucl has too few slots");
    require_matrices(tetra.stif, tetra.entries(), "prepare_mc", "tetranucleotide matrices");
    checks::require_table(tetra.eq, tetra.entries(), 6, "prepare_mc", "tetranucleotide values");

    // Linker steps from..from + count - 1 to flexible steps from `flex` on;
    // each name becomes the two bases of the step (letters 1, 2).
    auto copy_linker = [&](int flex, int from, int count) {
        transfer_hel_coord_gen(flex, flex + count, eq_mc, from, eq_link);
        transfer_stif_gen(flex, flex + count, stif_mc, from, stif_link);
        for (int k = 0; k < count; ++k) {
            const char* name = names_link[from + k];
            set_name(names_mc, flex + k, name[1], name[2]);
        }
    };

    // Stops short of linker step p_0 - 1, which the first core's junctions replace. With positions
    // 2 and 5 and 7 linker steps, this copies step 0 to flexible step 0.
    copy_linker(0, 0, nucl_pos[0] - 1);
    const char* core_first = names_nucl[0];
    const char* core_last = names_nucl[kCoreSteps - 1];
    for (int i = 0; i < no_nucl; ++i) {
        const int p = nucl_pos[i];
        // The linker steps between the previous core and this one.
        if (i >= 1) copy_linker(nucl_pos[i - 1] + i, nucl_pos[i - 1], p - 1 - nucl_pos[i - 1]);

        // The replaced linker step p - 1 names the bases p - 2 .. p + 1.
        const char* around = names_link[p - 1];
        // The earlier cores have each shifted the numbering by one, hence the + i: p = 5, i = 1
        // puts the entry junction at 5 and the exit junction at 6.
        const int entry = p + i - 1;
        set_name(names_mc, entry, around[1], core_first[0]);
        set_name(names_mc, entry + 1, core_last[1], around[2]);
        // If the linker name is CAGT and the core both starts and ends with AT, the entry key is
        // CAAT with step name AA, and the exit key is ATGT with step name TG.
        const std::string entry_key{around[0], around[1], core_first[0], core_first[1]};
        const std::string exit_key{core_last[0], core_last[1], around[2], around[3]};
        assign_junction(tetra, entry_key, entry, eq_mc, stif_mc, "entry", i);
        assign_junction(tetra, exit_key, entry + 1, eq_mc, stif_mc, "exit", i);
    }
    // The steps after the last core: linker steps 5 and 6 go to flexible steps 7 and 8 in the
    // example, which completes the 9 flexible steps.
    const int last = nucl_pos[no_nucl - 1];
    copy_linker(last + no_nucl, last, n_link - last);
}

int cmb_link_nucl(const DoubleTable& helpars_mc, const DoubleTable& helpars_nucl,
                  DoubleTable& helpars_all, const CharTable& names_mc, const CharTable& names_nucl,
                  CharTable& names_all, std::span<const int> nucl_pos, int len_all,
                  int changed_flexible) {
    const int no_nucl = static_cast<int>(nucl_pos.size());
    // The flexible count is derived from len_all, so len_all must match the number of cores in
    // nucl_pos.
    const int itot_mc = len_all - kCoreSteps * no_nucl;
    checks::require(no_nucl >= 1, "cmb_link_nucl", "no nucleosome core");
    checks::require(changed_flexible >= 0 && changed_flexible < itot_mc, "cmb_link_nucl",
                    "changed flexible step outside 0 .. itot_mc - 1");
    check_fibre_tables("cmb_link_nucl", itot_mc, len_all, helpars_mc, helpars_nucl, helpars_all,
                       names_mc, names_nucl, names_all);

    // Flexible segment 0, then every core and the flexible segment after it.
    const FibreWriter out{helpars_mc, helpars_nucl, helpars_all, names_mc, names_nucl, names_all};
    // Segment 0 has p_0 steps and so ends with the entry junction of core 0.
    out.flexible(0, 0, nucl_pos[0]);
    for (int i = 0; i < no_nucl; ++i) {
        const int first = core_first_step(nucl_pos, i);
        out.core(first);
        const int flex = nucl_pos[i] + i;
        // An inner segment runs from this core's exit junction to the next core's entry junction,
        // hence the + 1. For positions 2 and 5 the first one holds flexible steps 2 .. 5 and lands
        // on fibre steps 148 .. 151, just before core 1 at 152.
        const int count = i + 1 < no_nucl ? nucl_pos[i + 1] - nucl_pos[i] + 1 : itot_mc - flex;
        out.flexible(first + kCoreSteps, flex, count);
    }
    // The changed step affects only this return value; the whole fibre is rewritten whichever step
    // it is.
    return fibre_step_of_flexible(nucl_pos, changed_flexible);
}

void repeated_cores(const DoubleTable& helpars_all, std::span<const int> nucl_pos,
                    std::vector<RepeatedSteps>& runs) {
    runs.clear();
    if (nucl_pos.empty()) return;
    const int cores = static_cast<int>(nucl_pos.size());
    const int source = core_first_step(nucl_pos, 0);
    // Positions ascend, so the end of the last core bounds the columns read for every core.
    const int end = core_first_step(nucl_pos, cores - 1) + kCoreSteps;
    checks::require(helpars_all.rows() >= kStepParams && helpars_all.cols() >= end,
                    "repeated_cores", "helpars_all does not hold every core");
    const std::size_t bytes = sizeof(double) * kCoreSteps;
    for (int i = 0; i < cores; ++i) {
        const int first = core_first_step(nucl_pos, i);
        bool same = true;
        for (int p = 0; p < kStepParams && same; ++p) {
            // A byte comparison is stricter than ==: 0.0 and -0.0 count as different, so a
            // repeated core has identical input bits.
            same = std::memcmp(helpars_all[p] + first, helpars_all[p] + source, bytes) == 0;
        }
        // Core 0 is compared with itself and so names itself as source. For positions 2 and 5 with
        // equal cores, the runs start at 2 and 152 and both repeat from 2.
        runs.push_back({first, kCoreSteps, same ? source : first});
    }
}

}  // namespace mc
