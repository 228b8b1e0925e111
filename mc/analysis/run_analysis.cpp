/*
 * Turns the output of one run into its analysis tables. analyze_run reads the snapshots one by
 * one, makes each a row of observables with snapshot_row, and finds from a few key series the row
 * where equilibration ends. The summary and the contact frequencies use the rows from that cut on,
 * while the observables and independence tables hold all of them. The text builders only format,
 * and the files are written together at the end, after everything has been computed. The column
 * order in kColumns, the Column enum and the value list in snapshot_row must agree, since rows are
 * plain vectors indexed by position.
 */
#include "mc/analysis/run_analysis.hpp"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>
#include <span>

#include "mc/analysis/nucleosome_frames.hpp"
#include "mc/analysis/run_output.hpp"
#include "mc/analysis/snapshot_reader.hpp"
#include "mc/analysis/time_series.hpp"
#include "mc/base/errors.hpp"
#include "mc/base/output_file.hpp"
#include "mc/base/tables.hpp"
#include "mc/run/run_tables.hpp"

namespace mc {

namespace fs = std::filesystem;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Columns of observables.tsv; the first three are counters, not observables.
const std::vector<std::string> kColumns{
    "snapshot",   "move",      "accepted",  "acceptance", "e_lj_bead",  "e_dh_bead",
    "e_lj_nucl",  "e_dh_nucl", "e_elastic", "e_total",    "sed_coeff",  "rg_nucl",
    "rg_dna",     "end_to_end", "d_nn1",    "d_nn2",      "stacked_fraction",
    "linear_density", "entry_exit_angle", "sed_coeff_dna", "end_x", "end_y", "extension"};
// Summaries start at this column, so acceptance, the fourth, is summarised like an observable.
constexpr int kCounterColumns = 3;

// Positions in kColumns: the six energies take 4 to 9, so kTotal is 9, kSed 10 and kRgNucl 11. A
// column inserted before these moves them all.
enum Column { kSnapshot, kMove, kAccepted, kAcceptance, kEnergy0, kTotal = kEnergy0 + 5, kSed, kRgNucl };
// The extension, the last column.
const int kExtension = static_cast<int>(kColumns.size()) - 1;

// NaN is spelled out because printf may add a sign to it; the ensemble reader compares with
// exactly "nan".
std::string number(double v) { return std::isnan(v) ? "nan" : format_text("%.10g", v); }

// A move or accepted count, whole and in full however large.
std::string count_text(double v) {
    // Ten significant digits would turn 12345678901 into 1.23456789e+10, so whole values are
    // printed in full. A count that is NaN, as when there is no energy row, goes through number.
    return std::isfinite(v) && v == std::floor(v) ? format_text("%.0f", v) : number(v);
}

// The final state of a run that has ended: the files without a snapshot number.
Snapshot read_final_state(const std::string& root, std::size_t nucleosomes) {
    // The number -1 selects the final files in the path functions and ends up in the snapshot
    // column of frames.tsv, marking the frames as those of the final state.
    Snapshot s;
    s.number = -1;
    s.origins = read_xyz(cart_path(root, -1));
    s.centres = read_xyz(nucl_path(root, -1));
    // Only the centres are checked here; whether the base pairs cover every core is found when the
    // frames are fitted.
    if (s.centres.size() != nucleosomes)
        throw InputError(nucl_path(root, -1), 1,
                         format_text("%zu nucleosome centres (one per position of the run)", nucleosomes),
                         format_text("%zu", s.centres.size()));
    return s;
}

std::string frames_text(const std::vector<NucleosomeFrame>& frames, std::span<const int> positions,
                        int snapshot) {
    // frames and positions run in parallel, one entry per nucleosome. first_bp is the index of the
    // core's first base pair in the whole snapshot, not within its core.
    std::string text = "snapshot\tnucleosome\tfirst_bp\tcx\tcy\tcz\tax\tay\taz\tdx\tdy\tdz\n";
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const NucleosomeFrame& f = frames[i];
        text += format_text("%d\t%zu\t%d", snapshot, i,
                            core_first_base_pair(static_cast<int>(i), positions[i]));
        for (const Vec3* v : {&f.centre, &f.axis, &f.dyad})
            for (double x : *v) text += "\t" + number(x);
        text += "\n";
    }
    return text;
}

}  // namespace

const std::vector<std::string>& observable_columns() { return kColumns; }

// The latest cut wins, so that every key series has settled: cuts of 12, 30 and 7 give 30. A
// series that is empty or holds a NaN has no say, as the total energy has none when the energy
// table is absent; with no usable series the cut is 0.
int equilibration_cut(const std::vector<std::vector<double>>& key_series) {
    int cut = 0;
    for (const std::vector<double>& x : key_series) {
        bool usable = !x.empty();
        for (double v : x) usable = usable && !std::isnan(v);
        if (usable) cut = std::max(cut, mser_cut(x));
    }
    return cut;
}

namespace {

using Rows = std::vector<std::vector<double>>;

std::vector<double> column(const Rows& rows, int c) {
    std::vector<double> x(rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) x[r] = rows[r][static_cast<std::size_t>(c)];
    return x;
}

// The row of observables.tsv of one snapshot (acceptance is filled in later).
std::vector<double> snapshot_row(const Snapshot& s, std::span<const int> positions,
                                 const std::optional<std::vector<EnergyRow>>& energies,
                                 const StackingCriteria& criteria, const std::string& root,
                                 const SnapshotReader& reader) {
    const int number = s.number;
    std::vector<NucleosomeFrame> frames;
    try {
        // Fitting also checks that each core lies within the base pairs. Its error does not know
        // the source, so it is thrown again naming the trajectory place or the coordinate file.
        frames = fit_nucleosome_frames(s.origins, s.centres, positions);
    } catch (const Error&) {
        const std::string where = reader.from_trajectory() ? reader.where(number) : cart_path(root, number);
        throw InputError(where, 1, "the base pairs of every core of the run's positions",
                         format_text("%zu base pairs", s.origins.size()));
    }
    const FibreObservables o = measure_fibre(s.origins, s.centres, frames, positions, criteria);
    // Starting from NaN means that whatever is not filled in below, such as the energies of a
    // snapshot without an energy row, is written as nan.
    std::vector<double> row(kColumns.size(), kNaN);
    row[kSnapshot] = number;
    // The energy table is indexed by the snapshot's own number, not by its row here, so the two
    // stay matched if the numbers have gaps.
    if (energies && static_cast<std::size_t>(number) < energies->size()) {
        const EnergyRow& e = (*energies)[static_cast<std::size_t>(number)];
        row[kMove] = e[0];
        row[kAccepted] = e[1];
        // Entries 2 to 7 of an energy row go to columns 4 to 9, the last being the total.
        for (int k = 0; k < 6; ++k) row[kEnergy0 + k] = e[static_cast<std::size_t>(2 + k)];
    }
    // The order must be that of kColumns from sed_coeff on: 13 values fill columns 10 to 22, the
    // last being the extension.
    const double values[] = {o.sed_coeff,        o.rg_nucl, o.rg_dna, o.end_to_end,
                             o.d_nn1,            o.d_nn2,   o.stacked_fraction,
                             o.linear_density,   o.entry_exit_angle,
                             o.sed_coeff_dna,    o.end_x,   o.end_y,  o.extension};
    for (std::size_t k = 0; k < std::size(values); ++k) row[kSed + k] = values[k];
    return row;
}

std::string observables_text(const Rows& rows) {
    std::string text;
    for (std::size_t c = 0; c < kColumns.size(); ++c) text += (c ? "\t" : "") + kColumns[c];
    text += "\n";
    for (const std::vector<double>& row : rows) {
        // The counters are printed as whole numbers, the rest to ten digits. The snapshot number
        // is an exact small integer held as a double, so the cast restores it.
        for (std::size_t c = 0; c < row.size(); ++c)
            text += (c ? "\t" : "") +
                    (c == kSnapshot ? format_text("%d", static_cast<int>(row[c]))
                     : c == kMove || c == kAccepted ? count_text(row[c])
                                                    : number(row[c]));
        text += "\n";
    }
    return text;
}

// Contact frequencies of the nucleosomes over the snapshots from `cut` on.
std::string contacts_text(const std::vector<std::vector<Vec3>>& centres, std::size_t nucleosomes, int cut) {
    std::vector<double> contacts(nucleosomes * nucleosomes, 0.0);
    for (std::size_t r = static_cast<std::size_t>(cut); r < centres.size(); ++r) add_contacts(centres[r], contacts);
    // cut is a row index and must be below the number of snapshots, or the division has nothing to
    // divide by. A pair in contact in 30 of 120 kept snapshots gets 0.25; the diagonal stays 0.
    const double kept = static_cast<double>(centres.size() - static_cast<std::size_t>(cut));
    std::string text = "nucleosome";
    for (std::size_t j = 0; j < nucleosomes; ++j) text += format_text("\t%zu", j);
    text += "\n";
    for (std::size_t i = 0; i < nucleosomes; ++i) {
        text += format_text("%zu", i);
        for (std::size_t j = 0; j < nucleosomes; ++j) text += "\t" + number(contacts[i * nucleosomes + j] / kept);
        text += "\n";
    }
    return text;
}

// The whole column is passed along with the cut, so every observable is averaged from the same row
// on, even one that took no part in choosing it.
std::vector<std::pair<std::string, SeriesSummary>> summaries(const Rows& rows, int cut) {
    std::vector<std::pair<std::string, SeriesSummary>> out;
    for (std::size_t c = kCounterColumns; c < kColumns.size(); ++c)
        out.emplace_back(kColumns[c], summarize_series(column(rows, static_cast<int>(c)), cut));
    return out;
}

std::string summary_text(const std::vector<std::pair<std::string, SeriesSummary>>& summary,
                         const Rows& rows, int cut) {
    std::string text = "observable\tmean\tsd\tse\ttau\tn_eff\tn\tcut_snapshot\tcut_move\n";
    // Needs cut to be a valid row. The table gives that row's snapshot number and move rather than
    // its index, and the ensemble reader looks the number up in observables.tsv to find where the
    // kept values start.
    const std::vector<double>& first_kept = rows[static_cast<std::size_t>(cut)];
    for (const auto& [name, s] : summary) {
        text += name;
        for (double v : {s.mean, s.sd, s.se, s.tau, s.n_eff}) text += "\t" + number(v);
        text += format_text("\t%d\t%d\t", s.n, static_cast<int>(first_kept[kSnapshot])) +
                count_text(first_kept[kMove]) + "\n";
    }
    return text;
}

// Whether the final files (without a snapshot number) are at least as new
// as the last snapshot, written at `last_written`: the run has ended.
bool final_files_current(const std::string& root, const std::string& last_written) {
    std::error_code a, b, c;
    const auto nucl = fs::last_write_time(nucl_path(root, -1), a);
    const auto cart = fs::last_write_time(cart_path(root, -1), b);
    const auto last = fs::last_write_time(last_written, c);
    // A missing file or unreadable time sets an error code and gives false, so the last snapshot
    // is used instead. Equal times count as current, since the final files may be written within
    // the same clock tick.
    return !(a || b || c || nucl < last || cart < last);
}

}  // namespace

AnalysisResult analyze_run(const std::string& root, const StackingCriteria& criteria) {
    const std::vector<int> positions = run_positions(root);
    const std::size_t n_nucl = positions.size();
    SnapshotReader reader(root, n_nucl);
    const std::optional<std::vector<EnergyRow>> energies = read_energy_table(root);

    // One row of observables per snapshot; the centres are kept for the
    // contacts, the last snapshot for the final state of a run still going.
    // Coincident centres leave the sedimentation coefficient nan.
    Rows rows;
    std::vector<std::vector<Vec3>> centres;
    std::vector<std::string> warnings;
    std::size_t coincident = 0;
    std::string first_coincident;
    // Two buffers take turns: the swap at the end of each pass leaves the newest snapshot in last,
    // which still holds it after next returns false.
    Snapshot s, last;
    while (reader.next(s)) {
        // A coincidence is counted for every snapshot but described just for the first, so a long
        // run yields one warning, not thousands.
        if (const auto pair = coincident_centres(s.centres)) {
            if (coincident++ == 0)
                first_coincident = format_text(
                    "%s: the centres on %s coincide", reader.where(s.number).c_str(),
                    reader.centre_places(pair->first, pair->second).c_str());
        }
        const std::size_t r = rows.size();
        rows.push_back(snapshot_row(s, positions, energies, criteria, root, reader));
        if (r > 0) {
            // Move and accepted counts are running totals, so acceptance is taken between
            // neighbouring rows: 1000 to 2000 moves with 300 to 700 accepted gives 0.4. The first
            // row has no predecessor and stays nan, as do rows without new moves or with unknown
            // counts, for which the comparison is false.
            const double moves = rows[r][kMove] - rows[r - 1][kMove];
            if (moves > 0) rows[r][kAcceptance] = (rows[r][kAccepted] - rows[r - 1][kAccepted]) / moves;
        }
        // Copied before the swap, which would otherwise replace s with the older snapshot.
        centres.push_back(s.centres);
        std::swap(s, last);
    }
    const std::size_t count = rows.size();
    // Asked after the loop, once the reader has gone through all it can deliver; an empty text
    // means there is nothing to warn about.
    if (const std::string missing = reader.shortfall(); !missing.empty()) warnings.push_back(missing);
    if (coincident > 0)
        warnings.push_back(format_text("%s, so sed_coeff cannot be formed there (nan in %zu of "
                                       "%zu snapshots)",
                                       first_coincident.c_str(), coincident, count));
    // Under a force the extension relaxes too, often the slowest of them.
    const double force = run_conditions(root).force;
    std::vector<std::vector<double>> key_series{column(rows, kTotal), column(rows, kSed),
                                                column(rows, kRgNucl)};
    // Without a force the extension is still tabulated and summarised, but does not influence the
    // cut.
    if (force != 0.0) key_series.push_back(column(rows, kExtension));
    const int cut = equilibration_cut(key_series);
    std::vector<std::pair<std::string, SeriesSummary>> summary = summaries(rows, cut);

    // The independence table: move index, row, total energy and the two
    // observables of the nucleosome arrangement.
    DoubleTable indep = dbl_aloc2d(static_cast<int>(count), 5);
    // All snapshots go in, including those before the cut, so the row index in column 1 matches
    // the rows of observables.tsv.
    for (std::size_t r = 0; r < count; ++r) {
        const int i = static_cast<int>(r);
        indep[i][0] = rows[r][kMove];
        indep[i][1] = static_cast<double>(r);
        indep[i][2] = rows[r][kTotal];
        indep[i][3] = rows[r][kSed];
        indep[i][4] = rows[r][kRgNucl];
    }

    // The final state for pictures: the final files when the run has ended,
    // else the last snapshot.
    const Snapshot state = final_files_current(root, reader.last_written(last.number))
                               ? read_final_state(root, n_nucl)
                               : std::move(last);
    // Fitted before any directory or file is made, so a final state whose base pairs do not cover
    // the cores fails without leaving output behind.
    const std::string frames = frames_text(
        fit_nucleosome_frames(state.origins, state.centres, positions), positions, state.number);

    // Everything measured: write the tables, all of them or none.
    const std::string dir = root + "/analysis";
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) throw Error(dir + ": cannot create directory: " + ec.message());
    // The stage has to exist before the first write and be committed after the last; a table added
    // later belongs between the two, or it would not share their fate.
    OutputStage stage;
    write_indep_in_table(static_cast<int>(count), 0, indep, root);
    write_whole_file(dir + "/observables.tsv", observables_text(rows));
    write_whole_file(dir + "/contacts.tsv", contacts_text(centres, n_nucl, cut));
    write_whole_file(dir + "/summary.tsv", summary_text(summary, rows, cut));
    write_whole_file(dir + "/frames.tsv", frames);
    stage.commit();
    // The summary and warnings are moved out, which is possible here because summary_text has
    // already read them.
    return {static_cast<int>(count), cut, dir, std::move(summary), std::move(warnings), force};
}

}  // namespace mc
