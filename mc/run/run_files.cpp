/*
 * Works out which files in an output tree belong to runs and decides whether a new run may use
 * that tree. The tree's sub-directories are scanned into relative paths, and the earlier run's
 * record supplies patterns in which '*' stands for a part that varies between runs.
 * earlier_run_files compares the two and either throws or returns the paths to remove. It deletes
 * nothing itself: the caller passes its result to remove_run_files, so a refusal leaves the tree
 * as it was. The lists built here must agree with the names the writers give their files, or
 * --overwrite refuses a run's own output.
 */
#include "mc/run/run_files.hpp"

#include <algorithm>
#include <filesystem>

#include "mc/base/errors.hpp"
#include "mc/base/output_file.hpp"
#include "mc/fibre/fibre_setup.hpp"
#include "mc/run/fibre_output.hpp"
#include "mc/run/run_record.hpp"

namespace mc {

namespace {

namespace fs = std::filesystem;

// The sub-directories of an output tree that runs write besides the output
// tree's own.
constexpr const char* kRunDirs[] = {"checkpoint", "analysis"};

// Shared by fibresim_files and early_files, which both begin their lists with these names.
constexpr const char* kHelicalFiles[] = {
    "output_tables_helpar/table_all_shif.dat", "output_tables_helpar/table_all_slid.dat",
    "output_tables_helpar/table_all_rise.dat", "output_tables_helpar/table_all_tilt.dat",
    "output_tables_helpar/table_all_roll.dat", "output_tables_helpar/table_all_twis.dat"};

// An underscore, a slash and an upper-case letter are not wild, so a '*' cannot run on into the
// next field of a name or into another directory.
bool wild_character(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '.' || c == '+' || c == '-';
}

// Whether `name` matches `pattern` from the given positions on.
bool match(const std::string& name, std::size_t n, const std::string& pattern, std::size_t p) {
    // The pattern's end must coincide with the name's end, so a longer name that merely begins
    // like the pattern does not match.
    if (p == pattern.size()) return n == name.size();
    if (pattern[p] != '*')
        return n < name.size() && name[n] == pattern[p] && match(name, n + 1, pattern, p + 1);
    // A non-empty run of wild characters, as long as it can be.
    std::size_t end = n;
    while (end < name.size() && wild_character(name[end])) ++end;
    // The run is tried longest first and given back one character at a time, because '.' and
    // letters are wild too. For "cart_000000_*.xyz" and "cart_000000_000100.xyz" the run first
    // takes "000100.xyz", then gives back four characters until ".xyz" fits the rest of the
    // pattern. Stopping at k > n keeps the run non-empty.
    for (std::size_t k = end; k > n; --k)
        if (match(name, k, pattern, p + 1)) return true;
    return false;
}

}  // namespace

std::vector<std::string> fibresim_files(const OutputChoice& outputs) {
    // The settings supply the fixed numbers in the patterns below. With it_mcsteps 1, metr_on 2
    // and do_sim_ann 2 the shared part reads "_mcsteps_1_mc_*_metr_2_simann_2_". It has to follow
    // the formats in write_pars_in_file and move_table_path.
    const RunSettings s = fibresim_settings(0);
    // The close-out's tables carry the run's length, the parameter file its energy.
    const std::string settings =
        format_text("_mcsteps_%d_mc_*_metr_%d_simann_%d_", s.it_mcsteps, s.metr_on, s.do_sim_ann);
    std::vector<std::string> files(std::begin(kHelicalFiles), std::end(kHelicalFiles));
    files.insert(
        files.end(),
        {"output_cart/cart_000000.xyz", "output_triad/triad_000000.dat",
         "output_nucl/nucl_000000.xyz", "output_dnaflex/helpars_000000.dat",
         "output_pos/pos_000000.gro", "output_pos/traj_000000.xtc",
         "output_velmora/energies_000000.dat", "output_velmora/pars" + settings + "tot_en_*.dat",
         "checkpoint/checkpoint.json", "checkpoint/energy_rows.journal",
         "output_velmora/independence_000000.dat", "analysis/observables.tsv",
         "analysis/contacts.tsv", "analysis/summary.tsv", "analysis/frames.tsv",
         "analysis/traces.png", "analysis/contacts.png", "analysis/fibre.png"});
    // Snapshot names add a number after the variation, so the plain "cart_000000.xyz" entry above
    // does not cover them.
    if (outputs.snapshot_files()) {
        files.insert(files.end(),
                     {"output_cart/cart_000000_*.xyz", "output_nucl/nucl_000000_*.xyz",
                      "output_dnaflex/helpars_000000_*.dat", "output_pos/pos_000000_*.gro"});
    }
    if (outputs.move_tables()) {
        // Move tables end in it_prog where the parameter file ends in its energy, hence the
        // separate ending on the same settings text.
        const std::string ending = settings + format_text("%d.dat", s.it_prog);
        files.insert(files.end(),
                     {"output_acc/acc_dna_mc" + ending, "output_acc/acc_vol" + ending,
                      "output_acc/acc_wholemc" + ending, "checkpoint/every_move.journal",
                      "checkpoint/overlap_free.journal", "checkpoint/accepted.journal"});
    }
    return files;
}

std::vector<std::string> early_files() {
    std::vector<std::string> files(std::begin(kHelicalFiles), std::end(kHelicalFiles));
    files.insert(files.end(),
                 {"output_cart/cart_000000.xyz", "output_triad/triad_000000.dat",
                  "output_nucl/nucl_000000.xyz", "output_velmora/vol_olap_000000.dat"});
    return files;
}

bool matches_run_file(const std::string& path, const std::vector<std::string>& patterns) {
    return std::any_of(patterns.begin(), patterns.end(),
                       [&path](const std::string& p) { return match(path, 0, p, 0); });
}

// An empty result and an empty list mean different things to earlier_run_files: without a list it
// reports that no record lists the files, while an empty list makes the first file found count as
// foreign.
std::optional<std::vector<std::string>> recorded_run_files(const nlohmann::json& record,
                                                           const std::string& where) {
    if (!record.is_object()) return std::nullopt;
    const auto files = record.find("files");
    if (files != record.end()) {
        std::vector<std::string> list;
        if (files->is_array()) {
            for (const nlohmann::json& f : *files) {
                // Stopping at the first entry that is not a string leaves the list shorter than
                // the array, and the size comparison below turns that into the error. With three
                // entries and a number in second place the sizes are 1 and 3.
                if (!f.is_string()) break;
                list.push_back(f.get<std::string>());
            }
        }
        if (!files->is_array() || list.size() != files->size())
            throw Error(where + ": files: expected a list of paths but found " + files->dump());
        return list;
    }
    // A record from before the list was kept.
    const std::string program = record.value("program", "");
    if (program == "fibresim") return fibresim_files(outputs_from_record(record, where));
    if (program == "fibresim_early") return early_files();
    return std::nullopt;
}

std::vector<std::string> run_files_in_tree(const std::string& root) {
    std::vector<std::string> dirs(kOutputDirs.begin(), kOutputDirs.end());
    dirs.insert(dirs.end(), std::begin(kRunDirs), std::end(kRunDirs));
    std::vector<std::string> files;
    for (const std::string& dir : dirs) {
        // With an error code the iterator of a directory that is missing or cannot be opened is
        // simply at its end, so a tree without, say, analysis/ adds no files from there.
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(fs::path(root) / dir, ec)) {
            const std::string name = entry.path().filename().string();
            if (name.empty() || name[0] == '.' || entry.is_directory(ec)) continue;
            // Joined with '/' and relative to the root, the form the patterns use.
            files.push_back(dir + "/" + name);
        }
    }
    // Directory order is unspecified; sorting makes the file named in the error messages the same
    // each time.
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::string> earlier_run_files(const std::string& root, bool overwrite) {
    const std::vector<std::string> found = run_files_in_tree(root);
    if (found.empty()) return {};
    const std::string record_path = root + "/" + kRunRecordName;
    std::error_code ec;
    const bool recorded = fs::exists(record_path, ec);
    if (!overwrite) {
        // Only a fibre run goes on; the ways on name --continue for one.
        bool continuable = false;
        // Here a broken record only drops the hint about --continue. With --overwrite the same
        // read further down lets its error through, since nothing may be removed without a
        // readable record.
        try {
            continuable = recorded && read_run_record(record_path)["program"] == "fibresim";
        } catch (const Error&) {
            // A record that cannot be read is no run to continue.
        }
        throw Error(
            root + " holds the files of an earlier run (" + root + "/" + found.front() +
            "): " + (continuable ? "continue it (fibresim --continue " + root + "), " : "") +
            "write into a new directory, or give --overwrite to remove them first");
    }
    // The files the earlier run's record lists, and no other.
    std::optional<std::vector<std::string>> listed;
    if (recorded) listed = recorded_run_files(read_run_record(record_path), record_path);
    if (!listed) {
        throw Error("--overwrite: " + root + " holds the files of an earlier run (" + root + "/" +
                    found.front() +
                    ") but no run record that lists them; remove them yourself "
                    "or write into a new directory");
    }
    // The whole tree is checked before any path is returned, so one foreign file stops the removal
    // of the others as well.
    for (const std::string& file : found) {
        if (!matches_run_file(file, *listed)) {
            throw Error("--overwrite: " + root + "/" + file + " is not a file of the run that " +
                        record_path +
                        " records; remove it yourself or write into a new "
                        "directory");
        }
    }
    return found;
}

// A file that is already gone is no error, since fs::remove then reports none. The first real
// failure throws, and files earlier in the list have been removed by then.
void remove_run_files(const std::string& root, const std::vector<std::string>& files) {
    for (const std::string& file : files) {
        const fs::path path = fs::path(root) / file;
        std::error_code ec;
        fs::remove(path, ec);
        if (ec) throw Error(path.string() + ": cannot remove file: " + ec.message());
    }
}

}  // namespace mc
