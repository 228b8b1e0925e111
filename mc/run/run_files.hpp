// The files of a run in its output tree. The run record lists them
// ("files": paths relative to the output directory of every file the run and
// its analysis write, a '*' standing for a snapshot number, a run length or
// an energy), so that a new run never mixes with an earlier one: fibreprep
// and a fresh fibresim refuse a tree that holds an earlier run's files, or
// with --overwrite remove exactly the files the earlier run's record lists.
//
//   "files": ["output_tables_helpar/table_all_shif.dat", ...,
//             "output_cart/cart_000000_*.xyz", ...,
//             "output_velmora/pars_mcsteps_1_mc_*_metr_2_simann_2_tot_en_*.dat", ...]
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "mc/run/output_choice.hpp"

namespace mc {

/// The files of a fibresim run with `outputs` and of its analysis
/// (fibreanalyze's tables, the plot script's figures), as the record lists them.
std::vector<std::string> fibresim_files(const OutputChoice& outputs);

/// The files of a fibresim_early run.
std::vector<std::string> early_files();

/// Whether `path` (relative to the output directory) is one of `patterns`;
/// a '*' matches a non-empty run of digits, lower-case letters, '.', '+'
/// and '-' within the file name.
bool matches_run_file(const std::string& path, const std::vector<std::string>& patterns);

/// The files the record of a tree's run lists: its "files", or for the
/// record of a fibresim or fibresim_early run made before the list was kept
/// the files such a run writes; none for another record. Throws mc::Error
/// "<where>: files: ..." when the list is not one of paths.
std::optional<std::vector<std::string>> recorded_run_files(const nlohmann::json& record,
                                                           const std::string& where);

/// The files of runs under `root` (relative paths, in order): every file in
/// the sub-directories of a run (the output tree's, checkpoint/ and
/// analysis/), hidden files (temporaries, the tree's lock) aside.
std::vector<std::string> run_files_in_tree(const std::string& root);

/// What a new run or set-up does with an earlier run under `root`: nothing
/// when there is none; without `overwrite` it throws mc::Error "<root>
/// holds the files of an earlier run (<file>): continue it (fibresim
/// --continue <root>), write into a new directory, or give --overwrite to
/// remove them first" (the way of --continue named only for a fibresim
/// run); with `overwrite` it returns the files to remove
/// (those the record in <root>/run.json lists), after throwing mc::Error
/// when the record lists none or the tree holds a file it does not list.
std::vector<std::string> earlier_run_files(const std::string& root, bool overwrite);

/// Removes `files` (relative to `root`). Throws mc::Error naming a file
/// that cannot be removed.
void remove_run_files(const std::string& root, const std::vector<std::string>& files);

}  // namespace mc
