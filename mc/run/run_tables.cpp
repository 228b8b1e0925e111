/*
 * Formats step parameters into fixed-size text slots and writes a run's result tables, and
 * computes two size measures of a fibre. Move and energy tables can come from memory or from a
 * source read in chunks; both ways share the same path and row helpers, so their files have the
 * same format. Where a writer checks its table sizes it does so before opening the output, so a
 * failed check leaves an existing file alone. The file names must stay in step with the patterns
 * in fibresim_files and early_files, by which a later run recognises them.
 */
#include "mc/run/run_tables.hpp"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "mc/base/errors.hpp"
#include "mc/base/output_file.hpp"

namespace mc {

namespace {

// Formats into one text slot; a text that would not fit is an error rather
// than a cut line.
void put_entry(CharTable& entries, int index, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

void put_entry(CharTable& entries, int index, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    // vsnprintf returns the length the whole text needs without its terminator. In a slot of 80 a
    // text of 79 fits, while a length of 80 has already been cut and is reported below.
    const int length = std::vsnprintf(entries[index], entries.cols(), format, args);
    va_end(args);
    if (length < 0 || length >= entries.cols()) {
        throw Error(format_text("text entry %d: %d characters do not fit a slot of %d", index,
                                length, entries.cols() - 1));
    }
}

void check_slots(const char* routine, const CharTable& entries, int needed) {
    // Two characters are the least a slot can use: one of text and the terminator. Longer texts
    // are checked one by one in put_entry.
    if (entries.rows() < needed || entries.cols() < 2) {
        throw Error(format_text("%s: the text table has %d slots of %d characters, %d are needed",
                                routine, entries.rows(), entries.cols(), needed));
    }
}

// One base-pair line of the parameter table: the pair and six parameters.
void put_pair(CharTable& entries, int index, char base, const double (&values)[6]) {
    // With base 'A' and zeros the line begins "A-T 0.000000"; only the first strand's base is
    // passed in and its partner is derived.
    put_entry(entries, index, "%c-%c %lf %lf %lf %lf %lf %lf \n", base, complement_base(base),
              values[0], values[1], values[2], values[3], values[4], values[5]);
}

// The parameter table of `count` steps; the base of base pair k is character
// `centre` of step name k, the last pair's character centre + 1 of the last.
void fill_parameter_table(const char* routine, CharTable& entries, int count,
                          const CharTable& names, const DoubleTable& helpars, int centre) {
    if (count < 1) throw Error(format_text("%s: a chain needs at least one step", routine));
    // A chain of count steps has count + 1 base pairs, and two header lines and one empty entry
    // make count + 4. With 3 steps, entries 0 and 1 are headers, 2 to 4 hold the first three
    // pairs, 5 is empty and 6 holds the last pair.
    check_slots(routine, entries, count + 4);
    // The last pair reads character centre + 1, so names need centre + 2 columns: two for di
    // names, three for tetra names. The parameter table has one row per parameter and one column
    // per step.
    if (names.rows() < count || names.cols() < centre + 2 || helpars.rows() < 6 ||
        helpars.cols() < count) {
        throw Error(format_text("%s: the name or parameter table is smaller than %d steps", routine,
                                count));
    }
    // Gathers one column of the table, since the six parameters of a step lie in different rows.
    const auto step = [&helpars](int s, double(&values)[6]) {
        for (int p = 0; p < 6; ++p) values[p] = helpars[p][s];
    };
    double values[6] = {0, 0, 0, 0, 0, 0};

    // Header, base pair 0 with zeros, the inner pairs, the empty entry, the last pair.
    put_entry(entries, 0, "%d base-pairs \n", count + 1);
    put_entry(entries, 1, "Shift  Slide    Rise    Tilt    Roll   Twist \n");
    put_pair(entries, 2, names[0][centre], values);
    for (int k = 1; k < count; ++k) {
        // Pair k carries the parameters of the step that leads to it from pair k - 1. Pair 0 has
        // no such step and therefore keeps the zeros.
        step(k - 1, values);
        put_pair(entries, k + 2, names[k][centre], values);
    }
    // Cleared explicitly, because the slot may still hold text from an earlier use of the table.
    entries[count + 2][0] = '\0';
    step(count - 1, values);
    put_pair(entries, count + 3, names[count - 1][centre + 1], values);
}

// The bare-chain copy of the parameter table, entries 0 .. count + 3.
void write_coordinates_file(const CharTable& entries, int count, int variation) {
    // The path is relative to the working directory; unlike the writers below, this one takes no
    // root. The number is padded to six digits, so variation 7 gives 000007.
    OutputFile file(format_text("output_dnaflex/output_coordinates_%.6d.dat", variation));
    for (int e = 0; e <= count + 3; ++e) file.write(entries[e]);
    file.close();
}

// The text table is filled in either case; the file argument only decides whether a copy goes to
// disk.
void output_str(const char* routine, CharTable& entries, int count, const CharTable& names,
                const DoubleTable& helpars, int variation, CoordinatesFile file, int centre) {
    fill_parameter_table(routine, entries, count, names, helpars, centre);
    if (file == CoordinatesFile::write) write_coordinates_file(entries, count, variation);
}

// With stem "energies" and variation 0 the name is energies_000000.dat, as fibresim_files lists
// it.
std::string velmora_path(const std::string& root, const char* stem, int variation) {
    return root + "/output_velmora/" + format_text("%s_%.6d.dat", stem, variation);
}

void check_rows(const char* routine, int count, const DoubleTable& rows, int columns) {
    // A count of zero or below passes for a table of any shape, since no row will then be read.
    if (count > rows.rows() || (count > 0 && rows.cols() < columns)) {
        throw Error(format_text("%s: %d rows of %d values requested from a %d x %d table", routine,
                                count, columns, rows.rows(), rows.cols()));
    }
}

const char* move_table_stem(MoveTable kind) {
    return kind == MoveTable::every_move     ? "acc_dna_mc"
           : kind == MoveTable::overlap_free ? "acc_vol"
                                             : "acc_wholemc";
}

// The name carries the settings; the iteration count prints in full.
std::string move_table_path(const char* stem, const RunSettings& s, const std::string& root) {
    // fibresim_files builds the same name with '*' in place of it_mc, so a change to this format
    // needs the same change there. The cast gives %lld the argument type it requires.
    return root + "/output_acc/" +
           format_text("%s_mcsteps_%d_mc_%lld_metr_%d_simann_%d_%d.dat", stem, s.it_mcsteps,
                       static_cast<long long>(s.it_mc), s.metr_on, s.do_sim_ann, s.it_prog);
}

void print_moves(OutputFile& file, std::span<const int> moves) {
    // A blank follows the last number too, so chunks printed one after another join without a
    // special case: 3 and 17 give "3 17 ".
    for (int m : moves) file.print("%d ", m);
}

// Names the eight values of an EnergyRow in the order print_energy_row writes them; the two must
// change together.
constexpr const char* kEnergyHeader =
    "psi acc_mc e_lj_bp_bpfl e_dh_ph_phfl e_nucl_lj e_nucl_dh endenergy/acc tot_en \n";

void print_energy_row(OutputFile& file, const EnergyRow& v) {
    file.print("%.3lf %.3lf %.3lf %.3lf %.3lf %.3lf %.3lf %.3lf\n", v[0], v[1], v[2], v[3], v[4],
               v[5], v[6], v[7]);
}

}  // namespace

// Only upper-case letters are paired, so a lower-case 'a' would give 'N' as well.
char complement_base(char base) {
    switch (base) {
        case 'A':
            return 'T';
        case 'T':
            return 'A';
        case 'C':
            return 'G';
        case 'G':
            return 'C';
        // The sequence readers admit only A, C, G and T, so no other letter
        // reaches this point; 'N' (any base) is written should one ever do.
        default:
            return 'N';
    }
}

void output_str_di(CharTable& entries, int count, const CharTable& names,
                   const DoubleTable& helpars, int variation, CoordinatesFile file) {
    // The base of a pair is the first letter of its two-letter step. The steps AC and CG give the
    // pairs A and C, and the second letter of the last step adds G.
    output_str("output_str_di", entries, count, names, helpars, variation, file, 0);
}

void output_str_tetra(CharTable& entries, int count, const CharTable& names,
                      const DoubleTable& helpars, int variation, CoordinatesFile file) {
    // The step itself is the middle two letters of a four-letter name, so the base sits at index
    // 1. The steps TACG and ACGT give A and C, then G from index 2 of the last name.
    output_str("output_str_tetra", entries, count, names, helpars, variation, file, 1);
}

void write_hel_coord_in_table(CharTable& entries, int count, const DoubleTable& helpars, int row) {
    check_slots("write_hel_coord_in_table", entries, count + 1);
    // A negative count leaves the table untouched, while zero goes on and writes just the line
    // ends into entry 0. Zero still needs a valid row, because the check below looks at the row
    // whatever the count.
    if (count < 0) return;
    if (row < 0 || row >= helpars.rows() || helpars.cols() < count) {
        throw Error(format_text("write_hel_coord_in_table: no row %d of %d steps in the table", row,
                                count));
    }
    // Values separated by blanks, the last without one, then the line end
    // and an empty line.
    for (int s = 0; s + 1 < count; ++s) put_entry(entries, s, "%lf ", helpars[row][s]);
    if (count > 0) put_entry(entries, count - 1, "%lf", helpars[row][count - 1]);
    put_entry(entries, count, "\n\n");
}

void write_acc_mc_moves_in_table(MoveTable kind, std::span<const int> moves, int count,
                                 const RunSettings& s, const std::string& root) {
    const char* stem = move_table_stem(kind);
    // The size is cast to int so that the comparison is signed; compared as unsigned, a negative
    // count would look huge and be refused instead of giving an empty file.
    if (count > static_cast<int>(moves.size())) {
        throw Error(
            format_text("write_acc_mc_moves_in_table: %d moves requested from a table "
                        "of %zu",
                        count, moves.size()));
    }
    OutputFile file(move_table_path(stem, s, root));
    // One line of step indices; a negative count leaves the file empty.
    if (count >= 0) {
        print_moves(file, moves.first(static_cast<std::size_t>(count)));
        file.write("\n");
    }
    file.close();
}

void write_move_table(MoveTable kind, const EntrySource<int>& moves, const RunSettings& s,
                      const std::string& root) {
    OutputFile file(move_table_path(move_table_stem(kind), s, root));
    moves.each_chunk([&file](std::span<const int> chunk) { print_moves(file, chunk); });
    // Written once after the last chunk, so the moves form a single line wherever the chunks
    // divide. An empty source gives a file with just this line end, the same as a count of zero in
    // write_acc_mc_moves_in_table.
    file.write("\n");
    file.close();
}

void write_energy_in_table(int count, int variation, const DoubleTable& rows,
                           const std::string& root) {
    check_rows("write_energy_in_table", count, rows, 8);
    OutputFile file(velmora_path(root, "energies", variation));
    // Zero rows still give a header, while a negative count creates an empty file.
    if (count >= 0) {
        file.write(kEnergyHeader);
        for (int r = 0; r < count; ++r) {
            EnergyRow row;
            // Copied into an EnergyRow so that this way and write_energy_table print through the
            // same function and cannot drift apart in format.
            std::copy(rows[r], rows[r] + 8, row.begin());
            print_energy_row(file, row);
        }
    }
    file.close();
}

void write_energy_table(int variation, const EntrySource<EnergyRow>& rows,
                        const std::string& root) {
    OutputFile file(velmora_path(root, "energies", variation));
    file.write(kEnergyHeader);
    // Rows are printed as each chunk arrives, so the whole table need not be in memory here.
    rows.each_chunk([&file](std::span<const EnergyRow> chunk) {
        for (const EnergyRow& row : chunk) print_energy_row(file, row);
    });
    file.close();
}

void write_indep_in_table(int count, int variation, const DoubleTable& rows,
                          const std::string& root) {
    // Five columns are needed, one for each name in the header. The first two are printed with
    // three decimals and the others with five.
    check_rows("write_indep_in_table", count, rows, 5);
    OutputFile file(velmora_path(root, "independence", variation));
    if (count >= 0) {
        file.write("psi acc_mc tot_en sed_co rg\n");
        for (int r = 0; r < count; ++r) {
            const double* v = rows[r];
            file.print("%.3lf %.3lf %.5lf %.5lf %.5lf\n", v[0], v[1], v[2], v[3], v[4]);
        }
    }
    file.close();
}

void write_vol_olap_in_table(int count, int variation, std::span<const int> flags,
                             const std::string& root) {
    if (count > static_cast<int>(flags.size())) {
        throw Error(format_text("write_vol_olap_in_table: %d flags requested from a table of %zu",
                                count, flags.size()));
    }
    OutputFile file(velmora_path(root, "vol_olap", variation));
    // One flag to a line and no header, so line m + 1 belongs to flag m. A count of zero or below
    // gives an empty file.
    for (int m = 0; m < count; ++m) file.print("%d\n", flags[m]);
    file.close();
}

double acceptance_rate(std::int64_t count, std::int64_t denominator) {
    // A run without attempts has a rate of 0 and does not divide by zero. The casts come before
    // the division, since 3 of 4 as integers would give 0 and not 0.75.
    return denominator == 0 ? 0.0 : static_cast<double>(count) / static_cast<double>(denominator);
}

void write_pars_in_file(const std::string& sequence_path, std::span<const int> nucl_pos,
                        const RunSettings& s, const RunResult& r, const std::string& root) {
    // The energy is part of the name with four decimals, so -12.5 becomes tot_en_-12.5000. Minus
    // sign, digits and point are wild characters in matches_run_file, which lets the recorded
    // pattern's '*' cover it. Two runs with equal settings whose energies agree to four decimals
    // write to the same name.
    OutputFile file(root + "/output_velmora/" +
                    format_text("pars_mcsteps_%d_mc_%lld_metr_%d_simann_%d_tot_en_%.4f.dat",
                                s.it_mcsteps, static_cast<long long>(s.it_mc), s.metr_on,
                                s.do_sim_ann, r.tot_en));
    // Inputs and positions: each position followed by a blank, then a line feed.
    file.print("Sequence %s \n", sequence_path.c_str());
    // The positions line, then a line feed on its own: an empty line.
    file.write("Nucleosome positions ");
    for (int p : nucl_pos) file.print("%d ", p);
    file.write("\n\n");

    // Settings.
    file.print("Selection %d \n", s.selection);
    file.print("it_mcsteps %d \n", s.it_mcsteps);
    file.print("it_prog %d \n", s.it_prog);
    file.print("it_mc %lld \n", static_cast<long long>(s.it_mc));
    file.print("metr_on %d \n", s.metr_on);
    file.print("do_sim_ann %d \n", s.do_sim_ann);
    file.print("tmax %lf \n", s.tmax);
    file.print("factor %lf \n", s.factor);
    file.print("lj_cut_up %lf \n", s.lj_cut_up);
    file.print("dh_cut_up %lf \n", s.dh_cut_up);
    file.print("rnd_start %d \n", s.rnd_start);
    file.print("acc %d \n", s.acc);
    file.print("acc_ph %d \n", s.acc_ph);

    // Energies and rates.
    file.print("e_lj %lf \n", s.e_lj);
    file.print("e_dh %lf \n", s.e_dh);
    file.print("Final total energy tot_en %lf \n", r.tot_en);
    // Both rates share one denominator, so they can be compared directly.
    file.print("Acceptance rate for Volume overlap: %lf\n",
               acceptance_rate(r.overlap_free, r.rate_denominator));
    file.print("Acceptance rate for overall MC: %lf\n",
               acceptance_rate(r.accepted, r.rate_denominator));
    file.close();
}

double calc_sed_coeff(int count, const DoubleTable& d_nucl) {
    if (count < 1) throw Error("calc_sed_coeff: no nucleosomes");
    // Kirkwood: s = s1 (1 + (R / N) sum_{i<j} 1 / r_ij), s1 = 11.1 S, R = 109.2 A.
    double sum = 0.0;
    for (int i = 0; i < count; ++i) {
        // Each pair is counted once and only entries with i < j are read, so the diagonal and the
        // lower half of the table play no part. The distances must be in the same unit as the
        // 109.2 and must not be zero.
        for (int j = i + 1; j < count; ++j) sum += 1.0 / d_nucl[i][j];
    }
    // A single nucleosome has no pairs and gives 11.1. Two at a distance of 109.2 give 11.1 * (1 +
    // 54.6 / 109.2) = 16.65.
    return 11.1 * (1.0 + (109.2 / count) * sum);
}

double calc_rg(int count, const DoubleTable& points) {
    // Zero points would divide by zero in the centroid, so they are refused first.
    if (count < 1) throw Error("calc_rg: no points");
    if (count > points.rows()) throw Error("calc_rg: more points requested than the table holds");
    // Centroid, then the mean squared distance from it.
    double centre[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < count; ++i) {
        for (int c = 0; c < 3; ++c) centre[c] += points[i][c];
    }
    for (double& c : centre) c /= count;
    double sum = 0.0;
    // A second pass is needed because the centroid is known only after the first. Points count
    // equally, without masses: two points at 0 and 2 on one axis have their centre at 1 and a
    // radius of 1, and a single point gives 0.
    for (int i = 0; i < count; ++i) {
        for (int c = 0; c < 3; ++c) sum += (points[i][c] - centre[c]) * (points[i][c] - centre[c]);
    }
    return std::sqrt(sum / count);
}

}  // namespace mc
