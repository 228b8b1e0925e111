#include "mc/analysis/run_analysis.hpp"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>
#include <span>

#include "mc/analysis/nucleosome_frames.hpp"
#include "mc/analysis/run_output.hpp"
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
    "linear_density", "entry_exit_angle"};
constexpr int kCounterColumns = 3;

enum Column { kSnapshot, kMove, kAccepted, kAcceptance, kEnergy0, kTotal = kEnergy0 + 5, kSed, kRgNucl };

// Writes a whole text under a temporary name beside `path`, then renames it.
void write_whole_file(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".tmp";
    OutputFile file(temporary);
    file.write(text.c_str());
    file.close();
    std::error_code ec;
    fs::rename(temporary, path, ec);
    if (ec) {
        fs::remove(temporary, ec);
        throw Error(path + ": cannot write file: " + ec.message());
    }
}

std::string number(double v) { return std::isnan(v) ? "nan" : format_text("%.10g", v); }

struct Snapshot {
    std::vector<Vec3> origins;
    std::vector<Vec3> centres;
};

Snapshot read_snapshot(const std::string& root, int number, std::size_t nucleosomes) {
    Snapshot s;
    s.origins = read_xyz(cart_path(root, number));
    s.centres = read_xyz(nucl_path(root, number));
    if (s.centres.size() != nucleosomes)
        throw InputError(nucl_path(root, number), 1,
                         format_text("%zu nucleosome centres (one per position of the run)", nucleosomes),
                         format_text("%zu", s.centres.size()));
    return s;
}

std::string frames_text(const std::vector<NucleosomeFrame>& frames, std::span<const int> positions,
                        int snapshot) {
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

int equilibration_cut(const std::vector<std::vector<double>>& key_series) {
    int cut = 0;
    for (const std::vector<double>& x : key_series) {
        bool usable = !x.empty();
        for (double v : x) usable = usable && !std::isnan(v);
        if (usable) cut = std::max(cut, mser_cut(x));
    }
    return cut;
}

AnalysisResult analyze_run(const std::string& root, const StackingCriteria& criteria) {
    const std::vector<int> positions = run_positions(root);
    const std::vector<int> numbers = snapshot_numbers(root);
    if (numbers.empty())
        throw Error(root + ": no snapshots (output_nucl/nucl_000000_NNNNNN.xyz) to analyse");
    const std::optional<std::vector<EnergyRow>> energies = read_energy_table(root);
    const std::size_t n_nucl = positions.size();

    // One row of observables per snapshot; the centres are kept for the contacts.
    const std::size_t count = numbers.size();
    std::vector<std::vector<double>> rows(count, std::vector<double>(kColumns.size(), kNaN));
    std::vector<std::vector<Vec3>> centres(count);
    for (std::size_t r = 0; r < count; ++r) {
        const int number_r = numbers[r];
        Snapshot s = read_snapshot(root, number_r, n_nucl);
        std::vector<NucleosomeFrame> frames;
        try {
            frames = fit_nucleosome_frames(s.origins, s.centres, positions);
        } catch (const Error&) {
            throw InputError(cart_path(root, number_r), 1,
                             "the base pairs of every core of the run's positions",
                             format_text("%zu base pairs", s.origins.size()));
        }
        const FibreObservables o = measure_fibre(s.origins, s.centres, frames, positions, criteria);
        std::vector<double>& row = rows[r];
        row[kSnapshot] = number_r;
        if (energies && static_cast<std::size_t>(number_r) < energies->size()) {
            const EnergyRow& e = (*energies)[static_cast<std::size_t>(number_r)];
            row[kMove] = e[0];
            row[kAccepted] = e[1];
            for (int k = 0; k < 6; ++k) row[kEnergy0 + k] = e[static_cast<std::size_t>(2 + k)];
        }
        const double values[] = {o.sed_coeff,  o.rg_nucl, o.rg_dna,           o.end_to_end,
                                 o.d_nn1,      o.d_nn2,   o.stacked_fraction, o.linear_density,
                                 o.entry_exit_angle};
        for (std::size_t k = 0; k < std::size(values); ++k) row[kSed + k] = values[k];
        if (r > 0) {
            const double moves = row[kMove] - rows[r - 1][kMove];
            if (moves > 0) row[kAcceptance] = (row[kAccepted] - rows[r - 1][kAccepted]) / moves;
        }
        centres[r] = std::move(s.centres);
    }

    auto column = [&](int c) {
        std::vector<double> x(count);
        for (std::size_t r = 0; r < count; ++r) x[r] = rows[r][static_cast<std::size_t>(c)];
        return x;
    };
    const int cut = equilibration_cut({column(kTotal), column(kSed), column(kRgNucl)});

    // The independence table: move index, row, total energy and the two
    // observables of the nucleosome arrangement.
    DoubleTable indep = dbl_aloc2d(static_cast<int>(count), 5);
    for (std::size_t r = 0; r < count; ++r) {
        const int i = static_cast<int>(r);
        indep[i][0] = rows[r][kMove];
        indep[i][1] = static_cast<double>(r);
        indep[i][2] = rows[r][kTotal];
        indep[i][3] = rows[r][kSed];
        indep[i][4] = rows[r][kRgNucl];
    }

    const std::string dir = root + "/analysis";
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) throw Error(dir + ": cannot create directory: " + ec.message());

    std::string table;
    for (std::size_t c = 0; c < kColumns.size(); ++c) table += (c ? "\t" : "") + kColumns[c];
    table += "\n";
    for (const std::vector<double>& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c)
            table += (c ? "\t" : "") + (c == kSnapshot ? format_text("%d", static_cast<int>(row[c])) : number(row[c]));
        table += "\n";
    }

    // Contact frequencies over the equilibrated snapshots.
    std::vector<double> contacts(n_nucl * n_nucl, 0.0);
    for (std::size_t r = static_cast<std::size_t>(cut); r < count; ++r) add_contacts(centres[r], contacts);
    const double kept = static_cast<double>(count - static_cast<std::size_t>(cut));
    std::string contact_text = "nucleosome";
    for (std::size_t j = 0; j < n_nucl; ++j) contact_text += format_text("\t%zu", j);
    contact_text += "\n";
    for (std::size_t i = 0; i < n_nucl; ++i) {
        contact_text += format_text("%zu", i);
        for (std::size_t j = 0; j < n_nucl; ++j) contact_text += "\t" + number(contacts[i * n_nucl + j] / kept);
        contact_text += "\n";
    }

    std::string summary = "observable\tmean\tsd\tse\ttau\tn_eff\tn\tcut_snapshot\tcut_move\n";
    const double cut_move = rows[static_cast<std::size_t>(cut)][kMove];
    for (std::size_t c = kCounterColumns; c < kColumns.size(); ++c) {
        const SeriesSummary s = summarize_series(column(static_cast<int>(c)), cut);
        summary += kColumns[c] + "\t" + number(s.mean) + "\t" + number(s.sd) + "\t" + number(s.se) +
                   "\t" + number(s.tau) + "\t" + number(s.n_eff) + format_text("\t%d\t%d\t", s.n, numbers[static_cast<std::size_t>(cut)]) +
                   number(cut_move) + "\n";
    }

    // The final state for pictures: the files without a snapshot number when
    // the run has ended, else its last snapshot.
    int final_state = -1;
    if (!fs::exists(nucl_path(root, -1), ec) || !fs::exists(cart_path(root, -1), ec)) final_state = numbers.back();
    const Snapshot last = read_snapshot(root, final_state, n_nucl);
    const std::string frames = frames_text(fit_nucleosome_frames(last.origins, last.centres, positions), positions, final_state);

    // Everything measured: write the tables.
    write_indep_in_table(static_cast<int>(count), 0, indep, root);
    write_whole_file(dir + "/observables.tsv", table);
    write_whole_file(dir + "/contacts.tsv", contact_text);
    write_whole_file(dir + "/summary.tsv", summary);
    write_whole_file(dir + "/frames.tsv", frames);
    return {static_cast<int>(count), cut, dir};
}

}  // namespace mc
