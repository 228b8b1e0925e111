/*
 * Turns the directory tree of a fibre run back into values: nucleosome positions, model settings,
 * snapshot numbers, points and energy rows. No state is shared; the public readers take the run's
 * root or a path and open what they need, so they can be called in any order. Positions are sought
 * in the run record first and in the parameter files second. The numbers from snapshot_numbers go
 * into cart_path and nucl_path, whose results read_xyz can parse. Malformed text in the tables and
 * point files is thrown as InputError with its one-based line, while an absent record or energy
 * table gives defaults or an empty optional.
 */
#include "mc/analysis/run_output.hpp"

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "mc/base/errors.hpp"
#include "mc/base/output_file.hpp"
#include "mc/base/parse.hpp"
#include "mc/base/sha256.hpp"
#include "mc/fibre/fibre_setup.hpp"
#include "mc/run/run_conditions.hpp"
#include "mc/run/run_record.hpp"

namespace mc {

namespace fs = std::filesystem;

namespace {

// Whitespace-separated words of a line.
std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string s; in >> s;) w.push_back(s);
    return w;
}

// Takes the first "Nucleosome positions" line found in the pars_*.dat files in name order; later
// lines and files are not looked at. Without the directory or such a line the result is nullopt,
// which run_positions turns into its own error.
std::optional<std::vector<int>> positions_from_pars(const std::string& root) {
    const fs::path dir = fs::path(root) / "output_velmora";
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return std::nullopt;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        // rfind with start 0 can match only at the beginning, so this is a prefix test.
        if (name.rfind("pars_", 0) == 0 && entry.path().extension() == ".dat") files.push_back(entry.path());
    }
    // Directory iteration has no specified order; sorting makes the choice of file repeatable.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        const std::vector<std::string> lines = split_lines(read_text_file(file.string()));
        for (std::size_t l = 0; l < lines.size(); ++l) {
            const std::vector<std::string> w = words(lines[l]);
            // The numbers start at the third word, so "Nucleosome positions 10 207" gives {10,
            // 207}. A line that ends after the two words gives an empty list, which still counts
            // as found.
            if (w.size() < 2 || w[0] != "Nucleosome" || w[1] != "positions") continue;
            std::vector<int> positions;
            for (std::size_t k = 2; k < w.size(); ++k) {
                const std::optional<long long> p = parse_integer(w[k]);
                if (!p) throw InputError(file.string(), static_cast<int>(l + 1), "a nucleosome position", quote(w[k]));
                positions.push_back(static_cast<int>(*p));
            }
            return positions;
        }
    }
    return std::nullopt;
}

// The positions file of the run record (the first input of a fibre run,
// relative to its working directory), when it is still there unchanged.
std::optional<std::vector<int>> positions_from_record(const std::string& root) {
    const std::string path = root + "/" + kRunRecordName;
    std::error_code ec;
    if (!fs::exists(path, ec)) return std::nullopt;
    const nlohmann::json record = read_run_record(path);
    std::vector<std::pair<std::string, std::string>> inputs;
    // Only the JSON library's own exceptions are translated here, so that the message names the
    // record; other errors pass through unchanged.
    try {
        inputs = recorded_inputs(record);
    } catch (const nlohmann::json::exception&) {
        throw Error(path + ": not a run record (an input without its path and SHA-256)");
    }
    if (inputs.empty()) return std::nullopt;
    fs::path positions = inputs.front().first;
    // A relative path is resolved against the working directory in the record, since the analysis
    // may be started elsewhere. Without that entry it stays relative to the current directory.
    if (positions.is_relative() && record.contains("working_directory") &&
        record["working_directory"].is_string())
        positions = fs::path(record["working_directory"].get<std::string>()) / positions;
    // A file edited since the run would give positions the run did not use, so a different hash
    // counts as no file and the parameter files are tried instead. The hash is computed only once
    // the file is known to exist.
    if (!fs::is_regular_file(positions, ec) || sha256_file(positions.string()) != inputs.front().second)
        return std::nullopt;
    const std::string file = positions.string();
    return get_nucl_pos(get_num_nucl(file), file, false);
}

}  // namespace

// The parameter files are read only when the record yields nothing. A record that is present but
// malformed throws instead of falling through to them.
std::vector<int> run_positions(const std::string& root) {
    if (std::optional<std::vector<int>> p = positions_from_record(root)) return *p;
    if (std::optional<std::vector<int>> p = positions_from_pars(root)) return *p;
    throw Error(root + ": no nucleosome positions found (neither run.json nor output_velmora/pars_*.dat)");
}

ModelSettings run_conditions(const std::string& root) {
    const std::string path = root + "/" + kRunRecordName;
    std::error_code ec;
    if (!fs::exists(path, ec)) return {};
    const nlohmann::json record = read_run_record(path);
    // A record without a "model" section hands a null JSON value to settings_from_record.
    return settings_from_record(record.value("model", nlohmann::json()), path);
}

// Walks the kModelSettings table through its member pointers, so a setting added there shows up
// here with no further change.
std::string conditions_text(const ModelSettings& settings) {
    std::string text;
    for (const ModelSetting& s : kModelSettings) {
        // The inverse Debye length has no entry of its own; it appears inside the salt entry when
        // the salt is exactly 0.
        if (s.member == &ModelSettings::inverse_debye_length) continue;
        const double v = settings.*s.member;
        // The unit belongs to the second branch only, so the "none (...)" text gets none. An empty
        // unit string adds no trailing space.
        std::string value = s.member == &ModelSettings::salt && v == 0.0
                                ? format_text("none (inverse Debye length %g per angstrom)",
                                              settings.inverse_debye_length)
                                : format_text("%g", v) + (*s.unit ? std::string(" ") + s.unit : "");
        text += (text.empty() ? "" : ", ") + std::string(s.name) + " " + value;
    }
    return text;
}

std::vector<int> snapshot_numbers(const std::string& root) {
    const fs::path dir = fs::path(root) / "output_nucl";
    std::error_code ec;
    // Unlike the readers that return an empty optional, a missing directory is an error here, as
    // there is nothing to number without it.
    if (!fs::is_directory(dir, ec)) throw Error(dir.string() + ": not a directory (is " + root + " a run's output directory?)");
    // "nucl_000000_" + six digits + ".xyz"
    const std::string stem = "nucl_000000_", extension = ".xyz";
    std::vector<int> numbers;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        // The length test comes first: it makes the offsets used below valid and rejects the final
        // state's "nucl_000000.xyz", which has no number. A match has 12 + 6 + 4 = 22 characters.
        if (name.size() != stem.size() + 6 + extension.size() || name.rfind(stem, 0) != 0 ||
            name.compare(stem.size() + 6, extension.size(), extension) != 0)
            continue;
        const std::optional<long long> number = parse_integer(name.substr(stem.size(), 6));
        // A field such as "-00001" also has six characters. Signs are refused so that no result is
        // negative, since negative numbers select the final state in cart_path and nucl_path.
        if (number && name[stem.size()] != '-' && name[stem.size()] != '+')
            numbers.push_back(static_cast<int>(*number));
    }
    // Callers rely on the order: SnapshotReader takes the last element as the newest snapshot.
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// Any negative number selects the final state. Others are padded to six digits, so 42 gives
// "cart_000000_000042.xyz".
std::string cart_path(const std::string& root, int snapshot) {
    return snapshot < 0 ? root + "/output_cart/cart_000000.xyz"
                        : format_text("%s/output_cart/cart_000000_%.6d.xyz", root.c_str(), snapshot);
}

std::string nucl_path(const std::string& root, int snapshot) {
    return snapshot < 0 ? root + "/output_nucl/nucl_000000.xyz"
                        : format_text("%s/output_nucl/nucl_000000_%.6d.xyz", root.c_str(), snapshot);
}

std::vector<Vec3> read_xyz(const std::string& path) {
    const std::vector<std::string> lines = split_lines(read_text_file(path));
    if (lines.empty()) throw InputError(path, 1, "the number of points", "an empty file");
    const std::vector<std::string> head = words(lines[0]);
    const std::optional<long long> count = head.size() == 1 ? parse_integer(head[0]) : std::nullopt;
    if (!count || *count < 0) throw InputError(path, 1, "the number of points", quote(lines[0]));
    // Ten points need at least 12 lines, for the count and the comment line come first. Checking
    // before the allocation keeps a huge count from reserving memory and keeps the indexing below
    // in range. Lines after the last point are ignored.
    if (lines.size() < static_cast<std::size_t>(*count) + 2)
        throw InputError(path, static_cast<int>(lines.size()),
                         format_text("%lld points", *count),
                         format_text("%zu lines in all", lines.size()));
    std::vector<Vec3> points(static_cast<std::size_t>(*count));
    for (long long i = 0; i < *count; ++i) {
        const int line = static_cast<int>(i + 3);
        const std::vector<std::string> w = words(lines[static_cast<std::size_t>(i + 2)]);
        if (w.size() != 4) throw InputError(path, line, "a name and three coordinates", quote(lines[static_cast<std::size_t>(i + 2)]));
        // The first word is the point's name and is not kept, hence the k + 1.
        for (int k = 0; k < 3; ++k) {
            const std::optional<double> v = parse_double(w[static_cast<std::size_t>(k + 1)]);
            if (!v) throw InputError(path, line, "a coordinate", quote(w[static_cast<std::size_t>(k + 1)]));
            points[static_cast<std::size_t>(i)][k] = *v;
        }
    }
    return points;
}

// An absent table gives nullopt, while a table with nothing after its first line gives an empty
// vector, so callers can tell the two apart.
std::optional<std::vector<EnergyRow>> read_energy_table(const std::string& root) {
    const std::string path = root + "/output_velmora/energies_000000.dat";
    std::error_code ec;
    if (!fs::exists(path, ec)) return std::nullopt;
    const std::vector<std::string> lines = split_lines(read_text_file(path));
    std::vector<EnergyRow> rows;
    // The first line is skipped unread as the heading. Blank lines are passed over, and the others
    // must hold exactly eight numbers.
    for (std::size_t l = 1; l < lines.size(); ++l) {
        const std::vector<std::string> w = words(lines[l]);
        if (w.empty()) continue;
        if (w.size() != 8) throw InputError(path, static_cast<int>(l + 1), "eight numbers", quote(lines[l]));
        EnergyRow row{};
        for (int k = 0; k < 8; ++k) {
            const std::optional<double> v = parse_double(w[static_cast<std::size_t>(k)]);
            if (!v) throw InputError(path, static_cast<int>(l + 1), "a number", quote(w[static_cast<std::size_t>(k)]));
            row[static_cast<std::size_t>(k)] = *v;
        }
        rows.push_back(row);
    }
    return rows;
}

}  // namespace mc
