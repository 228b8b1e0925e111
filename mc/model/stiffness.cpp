/*
 * Loads tables of stiffness and equilibrium values by step type and copies the matching entries to
 * the steps of a sequence. Reading goes token by token through one TokenReader per file. Each
 * entry's name, matrix and equilibrium values are checked as they arrive, so bad input throws
 * InputError with its path and line. The readss functions fix the table size first, because the
 * reader takes the expected number of entries from the table itself. The assignment then looks
 * entries up by name, which makes the uniqueness and letter checks of the reader matter later on.
 */
#include "mc/model/stiffness.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string_view>

#include "mc/base/cholesky.hpp"
#include "mc/base/data_files.hpp"
#include "mc/base/errors.hpp"
#include "mc/base/output_file.hpp"
#include "mc/base/parse.hpp"
#include "mc/model/step_ranges.hpp"

namespace mc {

// The row count of names is what entries() reports, so the size given here decides how many
// entries a later read demands from the file.
StepTypeTable::StepTypeTable(int entries)
    : names(char_aloc2d(entries, kNameSlot)),
      stif(dbl_aloc3d(entries, kStepParams, kStepParams)),
      eq(dbl_aloc2d(entries, kStepParams)) {}

namespace {

// Counts from 1 for the reader of the message: index 0 of 16 gives "entry 1 of 16 (AA)" for a name
// AA.
std::string entry_label(int index, int count, std::string_view name) {
    return "entry " + std::to_string(index + 1) + " of " + std::to_string(count) + " (" +
           std::string(name) + ")";
}

// A stiffness matrix must be symmetric (the energy reads only its upper
// triangle, so an asymmetric file means a different matrix than the one
// written) and positive definite (otherwise the energy is unbounded below).
void check_matrix(const double* const* k, const std::string& path, int line,
                  const std::string& label) {
    // The tolerance is relative to the larger of the two elements. With K[0][1] = 2 and K[1][0] =
    // 2.00000001 the difference 1e-8 exceeds about 2e-9 and is refused. Two zeros pass, because 0
    // > 0 is false.
    constexpr double kSymmetryTolerance = 1e-9;
    for (int a = 0; a < kStepParams; ++a) {
        for (int b = a + 1; b < kStepParams; ++b) {
            const double scale = std::max(std::fabs(k[a][b]), std::fabs(k[b][a]));
            if (std::fabs(k[a][b] - k[b][a]) > kSymmetryTolerance * scale) {
                throw InputError(path, line,
                                 format_text("the stiffness matrix of %s is not symmetric: "
                                             "K[%d][%d] = %g but K[%d][%d] = %g",
                                             label.c_str(), a, b, k[a][b], b, a, k[b][a]));
            }
        }
    }
    // Cholesky factorisation K = L L^T; a pivot that is not positive means
    // the matrix is not positive definite.
    Matrix6x6 copy{};
    for (int a = 0; a < kStepParams; ++a)
        for (int b = 0; b < kStepParams; ++b) copy[a][b] = k[a][b];
    // Runs after the symmetry check, so the matrix judged here agrees with the one the energy
    // builds from the upper triangle, up to the tolerance.
    const Cholesky6 factor = cholesky6(copy);
    // Positive diagonal elements do not suffice: the block 1, 2 / 2, 1 has determinant -3, so some
    // deviation would lower the energy without limit.
    if (!factor.positive_definite()) {
        throw InputError(path, line,
                         format_text("the stiffness matrix of %s is not positive definite "
                                     "(its Cholesky factorisation fails at row %d)",
                                     label.c_str(), factor.failed_row));
    }
}

// Reads 36 stiffness values into k (rows and columns through `order`) and
// checks that the diagonal is positive (the movers scale their step sizes by
// 1 / sqrt(K[p][p])) and that the matrix is symmetric and positive definite.
void read_matrix(TokenReader& in, const std::string& label, const ParameterOrder& order,
                 double* const* k) {
    // Zero means not yet set. The checks of the whole matrix can only run after its last value,
    // and this keeps the line where it began for their messages.
    int first_line = 0;
    for (int a = 0; a < kStepParams; ++a) {
        for (int b = 0; b < kStepParams; ++b) {
            const double value = in.number("stiffness value K[" + std::to_string(a) + "][" +
                                           std::to_string(b) + "] of " + label);
            if (first_line == 0) first_line = in.line();
            // Written as a negated comparison so that a NaN, for which every comparison is false,
            // is refused as well.
            if (a == b && !(value > 0.0)) {
                throw InputError(in.path(), in.line(),
                                 "a positive diagonal element K[" + std::to_string(a) + "][" +
                                     std::to_string(a) + "] of " + label,
                                 std::to_string(value));
            }
            // Rows and columns go through the same order, so diagonal elements stay on the
            // diagonal and a symmetric file gives a symmetric k.
            k[order[a]][order[b]] = value;
        }
    }
    check_matrix(k, in.path(), first_line, label);
}

// Reads six equilibrium values, file value b into eq[order[b]], each inside
// the range of its parameter.
void read_equilibrium(TokenReader& in, const std::string& label, const ParameterOrder& order,
                      double* eq) {
    for (int b = 0; b < kStepParams; ++b) {
        // The range and the name in the message belong to the parameter where the value ends up,
        // not to its position in the file.
        const int p = order[b];
        const double value =
            in.number("equilibrium " + std::string(kParameterNames[p]) + " of " + label);
        check_step_range(p, value, in.path(), in.line(), "(equilibrium) of " + label);
        eq[p] = value;
    }
}

// Step names of a table of `entries` entries: every name of `letters`
// letters over A, C, G, T for a table of 4^letters entries, each once.
int name_length(int entries) {
    // Finds the smallest power of 4 that reaches the entry count, then tests for equality. 256
    // gives 4 letters; 10 stops at 16 with 2 letters, and since 16 is not 10 the result is -1. One
    // entry gives 0, which the caller treats like -1: no letter rule.
    int letters = 0;
    for (long long n = 1; n < entries; n *= 4) ++letters;
    long long full = 1;
    for (int i = 0; i < letters; ++i) full *= 4;
    return full == entries ? letters : -1;
}

// The type tables are stored in the order of the file, whatever order the callers pass to the
// readss functions.
constexpr ParameterOrder kIdentityOrder{0, 1, 2, 3, 4, 5};

}  // namespace

void read_step_type_table(StepTypeTable& table, const std::string& path) {
    TokenReader in(path);
    const int count = table.entries();
    const int letters = name_length(count);
    std::map<std::string, int, std::less<>> seen;  // name -> line
    for (int e = 0; e < count; ++e) {
        // The name is still unknown while it is being read, so the label carries a question mark
        // in its place.
        const std::string_view name = in.word("the name of " + entry_label(e, count, "?"));
        // The name must be shorter than its slot, because the terminating zero written below needs
        // the last character.
        if (name.size() >= static_cast<std::size_t>(kNameSlot)) {
            throw InputError(path, in.line(), "a step name of at most 9 characters", quote(name));
        }
        if (letters > 0) {
            const bool bases = name.find_first_not_of("ACGT") == std::string_view::npos;
            if (name.size() != static_cast<std::size_t>(letters) || !bases) {
                throw InputError(path, in.line(),
                                 format_text("a step name of %d letters A, C, G, T for %s",
                                             letters, entry_label(e, count, name).c_str()),
                                 quote(name));
            }
            // With 4^k entries, distinct names of k letters leave no gap: 16 different names out
            // of 16 possible pairs mean that every dinucleotide has its entry.
            const auto [it, fresh] = seen.emplace(std::string(name), in.line());
            if (!fresh) {
                throw InputError(path, in.line(), "every step name once",
                                 quote(name) + " again (first at line " +
                                     std::to_string(it->second) + ")");
            }
        }
        // A string_view need not end in a zero, and assign_whole_name compares these names with
        // strcmp, so the terminator is added by hand.
        std::memcpy(table.names[e], name.data(), name.size());
        table.names[e][name.size()] = '\0';

        const std::string label = entry_label(e, count, name);
        read_matrix(in, label, kIdentityOrder, table.stif[e]);
        read_equilibrium(in, label, kIdentityOrder, table.eq[e]);
    }
    in.expect_end("exactly " + std::to_string(count) + " entries");
    // Set only once the whole file has passed. A throw further up leaves the entries read so far
    // overwritten and source as it was.
    table.source = path;
}

namespace {

void read_fixed_table(StepTypeTable& table, int entries, const char* path) {
    // Must come before the read: the size selects both the number of entries expected and the
    // length of their names.
    if (table.entries() != entries) table = StepTypeTable(entries);
    read_step_type_table(table, path);
}

}  // namespace

void readss_tetra(StepTypeTable& tetra, const ParameterOrder& /*order*/,
                  const ModelVariant& variant) {
    read_fixed_table(tetra, kTetraEntries, model_file(variant.tetra_table).c_str());
}

void readss_di(StepTypeTable& di, const ParameterOrder& /*order*/, const ModelVariant& variant) {
    read_fixed_table(di, kDiEntries, model_file(variant.di_table).c_str());
}

void readss_tetra_di(StepTypeTable& tetra, StepTypeTable& di, const ParameterOrder& order,
                     const ModelVariant& variant) {
    readss_tetra(tetra, order, variant);
    readss_di(di, order, variant);
}

namespace {

void copy_entry(const StepTypeTable& table, int e, DoubleTable3& stif_out, DoubleTable& eq_out,
                int step) {
    for (int a = 0; a < kStepParams; ++a) {
        for (int b = 0; b < kStepParams; ++b) stif_out[step][a][b] = table.stif[e][a][b];
        // The indices swap here: the table holds [entry][parameter], the output [parameter][step].
        eq_out[a][step] = table.eq[e][a];
    }
}

[[noreturn]] void no_entry(const StepTypeTable& table, int step, const char* name,
                           const std::string& key) {
    throw InputError(table.source, 0,
                     "an entry " + key + " for step " + std::to_string(step) + " (" + name + ")",
                     "none");
}

// Dinucleotide entry for an end step: the entry's two letters are the
// step's middle letters (its two bases).
void assign_end_step(int step, const CharTable& names, const StepTypeTable& di,
                     DoubleTable3& stif_out, DoubleTable& eq_out, bool trace) {
    const char* name = names[step];
    bool found = false;
    for (int e = 0; e < di.entries(); ++e) {
        // For a step named GACT the letters at 1 and 2 are A and C, so the entry AC matches. The
        // outer letters G and T play no part.
        if (di.names[e][0] == name[1] && di.names[e][1] == name[2]) {
            if (trace) std::printf("test\n");
            copy_entry(di, e, stif_out, eq_out, step);
            found = true;
        }
    }
    if (!found) no_entry(di, step, name, std::string{name[1], name[2]});
}

void assign_whole_name(int step, const CharTable& names, const StepTypeTable& tetra,
                       DoubleTable3& stif_out, DoubleTable& eq_out) {
    bool found = false;
    for (int e = 0; e < tetra.entries(); ++e) {
        if (std::strcmp(tetra.names[e], names[step]) == 0) {
            copy_entry(tetra, e, stif_out, eq_out, step);
            found = true;
        }
    }
    if (!found) no_entry(tetra, step, names[step], names[step]);
}

}  // namespace

void assign_tetra_di(int count, const CharTable& names, const StepTypeTable& tetra,
                     const StepTypeTable& di, DoubleTable3& stif_out, DoubleTable& eq_out,
                     const ModelVariant& variant) {
    // Without steps there is no names[0] to read below.
    if (count <= 0) return;
    if (variant.trace) {
        std::printf("%d \n", count);
        std::printf("%c%c \n", names[0][1], names[0][2]);
        std::printf("%c%c \n", di.names[0][0], di.names[0][1]);
    }
    assign_end_step(0, names, di, stif_out, eq_out, variant.trace);
    // For 5 steps this covers 1 to 3. For 2 steps it does nothing, and for a single step both end
    // assignments write the same step 0.
    for (int i = 1; i <= count - 2; ++i) assign_whole_name(i, names, tetra, stif_out, eq_out);
    assign_end_step(count - 1, names, di, stif_out, eq_out, variant.trace);
}

}  // namespace mc
