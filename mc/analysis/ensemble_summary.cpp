/*
 * Combines the analysis tables of several replica runs into one row per observable.
 * read_analysed_run turns the two tables under one root into an AnalysedRun, summarize_ensemble
 * takes a vector of those, and ensemble_text prints the rows it returns. The calls share no state:
 * a run's parallel vectors, indexed by observable, carry everything between them. Malformed tables
 * are refused while reading, so the combining step checks just that there is a run and that the
 * observable names agree.
 */
#include "mc/analysis/ensemble_summary.hpp"

#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>

#include "mc/analysis/convergence.hpp"
#include "mc/analysis/time_series.hpp"
#include "mc/base/errors.hpp"
#include "mc/base/output_file.hpp"
#include "mc/base/parse.hpp"

namespace mc {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Cuts at every tab, so n tabs give n + 1 fields and empty ones survive: "a\t\tb" becomes a, an
// empty field and b. The push after the loop takes what follows the last tab, which is the whole
// line when it has none.
std::vector<std::string> split_tabs(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    return fields;
}

using Table = std::vector<std::vector<std::string>>;

// A table fibreanalyze wrote: the header and rows of as many fields.
Table read_table(const std::string& path, const std::string& root) {
    std::error_code ec;
    // symlink_status does not follow a link, so a dangling link counts as present and is left to
    // read_text_file; a status that cannot be obtained counts as missing.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec)))
        throw InputError(path, 0, "missing: run fibreanalyze " + root + " first");
    Table table;
    int line = 0;
    for (const std::string& text : split_lines(read_text_file(path))) {
        ++line;
        if (text.empty()) continue;
        // The row is stored before its width is compared, so the first non-empty line, the header,
        // meets itself and every later row meets the header. Equal widths let callers index any
        // row by a column number found in the header.
        table.push_back(split_tabs(text));
        if (table.back().size() != table.front().size())
            throw InputError(path, line, format_text("%zu fields as in the header", table.front().size()),
                             format_text("%zu", table.back().size()));
    }
    if (table.size() < 2) throw InputError(path, line, "a header and at least one row", "none");
    return table;
}

std::size_t column_of(const Table& t, const std::string& name, const std::string& path) {
    // Searches the header row alone; t[0] exists because read_table refuses a table of fewer than
    // two rows.
    for (std::size_t c = 0; c < t[0].size(); ++c)
        if (t[0][c] == name) return c;
    throw InputError(path, 1, "a column " + name, "a header without it");
}

// A number of a table: a decimal number or nan.
double value_of(const std::string& text, const std::string& path, int line) {
    if (text == "nan") return kNaN;
    const std::optional<double> v = parse_double(text);
    if (!v) throw InputError(path, line, "a number or nan", quote(text));
    return *v;
}

}  // namespace

AnalysedRun read_analysed_run(const std::string& root) {
    AnalysedRun run;
    run.root = root;
    const std::string summary_path = root + "/analysis/summary.tsv";
    const std::string observables_path = root + "/analysis/observables.tsv";
    const Table summary = read_table(summary_path, root);
    const Table observables = read_table(observables_path, root);

    // The summary: each observable's mean and error, and the cut.
    const std::size_t mean = column_of(summary, "mean", summary_path);
    const std::size_t se = column_of(summary, "se", summary_path);
    const std::size_t cut = column_of(summary, "cut_snapshot", summary_path);
    for (std::size_t r = 1; r < summary.size(); ++r) {
        const int line = static_cast<int>(r) + 1;
        run.names.push_back(summary[r][0]);
        run.mean.push_back(value_of(summary[r][mean], summary_path, line));
        run.se.push_back(value_of(summary[r][se], summary_path, line));
        // The cut is compared as text with that of the first data row. It has to be the same
        // throughout, because one starting row serves all the observables below.
        if (summary[r][cut] != summary[1][cut])
            throw InputError(summary_path, line, "the cut of the rows above", quote(summary[r][cut]));
    }

    // Every observable's values from the cut snapshot on.
    const std::size_t snapshot = column_of(observables, "snapshot", observables_path);
    // Row 0 is the header, so 0 can stand for "not found yet"; the loop condition also uses it to
    // stop at the first match.
    std::size_t first = 0;
    for (std::size_t r = 1; r < observables.size() && first == 0; ++r)
        if (observables[r][snapshot] == summary[1][cut]) first = r;
    if (first == 0)
        throw InputError(observables_path, 0, "the cut snapshot " + summary[1][cut] + " of " + summary_path,
                         "no row of it");
    for (const std::string& name : run.names) {
        const std::size_t c = column_of(observables, name, observables_path);
        std::vector<double> values;
        for (std::size_t r = first; r < observables.size(); ++r) {
            const double v = value_of(observables[r][c], observables_path, static_cast<int>(r) + 1);
            // Leaving NaN out shortens a series, so equal indices in two observables may belong to
            // different snapshots and the lengths within kept can differ.
            if (!std::isnan(v)) values.push_back(v);
        }
        run.kept.push_back(std::move(values));
    }
    return run;
}

std::vector<EnsembleObservable> summarize_ensemble(const std::vector<AnalysedRun>& runs) {
    if (runs.empty()) throw Error("no replicas to take together");
    // Order counts as well as content, since k below indexes the names, means, errors and kept
    // values of every run alike.
    for (const AnalysedRun& r : runs)
        if (r.names != runs[0].names)
            throw Error(r.root + "/analysis/summary.tsv: its observables differ from those of " +
                        runs[0].root + "/analysis/summary.tsv");
    std::vector<EnsembleObservable> rows;
    const std::size_t m = runs.size();
    for (std::size_t k = 0; k < runs[0].names.size(); ++k) {
        EnsembleObservable o;
        o.name = runs[0].names[k];
        o.replicas = static_cast<int>(m);
        std::vector<double> means;
        Chains chains;
        std::size_t draws = runs[0].kept[k].size();
        for (const AnalysedRun& r : runs) {
            means.push_back(r.mean[k]);
            chains.push_back(r.kept[k]);
            draws = std::min(draws, r.kept[k].size());
        }
        o.mean = series_mean(means);
        // Several replicas are judged by the spread of their means alone: four means with sd 0.2
        // give 0.2 / sqrt(4) = 0.1. A single mean has no spread to use.
        o.se = m == 1 ? runs[0].se[k] : series_sd(means) / std::sqrt(static_cast<double>(m));
        // The chains cut to equal length, keeping their last draws.
        for (std::vector<double>& c : chains) c.erase(c.begin(), c.end() - static_cast<std::ptrdiff_t>(draws));
        // With 120 and 100 kept values draws is 100, and the first chain has lost its oldest 20. A
        // replica that kept none makes draws 0 and empties every chain; mean and se come from the
        // summary tables and do not depend on this.
        o.draws = static_cast<int>(draws);
        o.rhat = rank_normalized_split_rhat(chains);
        o.n_eff = bulk_effective_sample_size(chains);
        rows.push_back(o);
    }
    return rows;
}

std::string ensemble_text(const std::vector<EnsembleObservable>& rows) {
    const auto number = [](double v) { return std::isnan(v) ? std::string("nan") : format_text("%.10g", v); };
    std::string text = "observable\treplicas\tmean\tse\trhat\tn_eff\tdraws\n";
    for (const EnsembleObservable& o : rows)
        text += o.name + format_text("\t%d\t", o.replicas) + number(o.mean) + "\t" + number(o.se) + "\t" +
                number(o.rhat) + "\t" + number(o.n_eff) + format_text("\t%d\n", o.draws);
    return text;
}

}  // namespace mc
