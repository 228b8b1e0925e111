// The ensemble workflow run as a user runs it: snakemake on
// workflow/Snakefile with a study file in a directory of its own, and its
// tab-separated result tables read back.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/run_program.hpp"

namespace testsupport {

/// Whether Debian's snakemake is installed.
bool snakemake_present();

/// snakemake -s workflow/Snakefile --configfile study.yaml --config bin=<the
/// built programs> <args...> in `dir` (further --config values go first in
/// args: one --config takes them all).
ProgramRun run_workflow(const std::filesystem::path& dir, std::vector<std::string> args,
                        std::map<std::string, std::string> env = {}, int timeout_seconds = 240);

/// The fields of a line of a tab-separated table.
std::vector<std::string> split_tabs(const std::string& line);

/// The rows of a tab-separated table as column name -> field.
std::vector<std::map<std::string, std::string>> read_table(const std::filesystem::path& path);

}  // namespace testsupport
