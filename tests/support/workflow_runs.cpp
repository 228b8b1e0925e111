/*
 * Runs snakemake on the source tree's Snakefile as a child process and reads back the tables it
 * leaves. run_workflow builds the command and returns the outcome without judging it, so callers
 * check the exit status. read_table takes the first line as the column names for the lines after
 * it.
 */
#include "tests/support/workflow_runs.hpp"

#include <unistd.h>

#include <sstream>

#include "tests/support/files.hpp"

namespace testsupport {

namespace {
const std::filesystem::path kSnakemake = "/usr/bin/snakemake";
}

bool snakemake_present() { return access(kSnakemake.c_str(), X_OK) == 0; }

ProgramRun run_workflow(const std::filesystem::path& dir, std::vector<std::string> args,
                        std::map<std::string, std::string> env, int timeout_seconds) {
    ProgramOptions options;
    options.args = {"-s", (std::filesystem::path(MC_SOURCE_DIR) / "workflow/Snakefile").string(),
                    "--configfile", "study.yaml", "--config", std::string("bin=") + MC_BIN_DIR};
    options.args.insert(options.args.end(), args.begin(), args.end());
    options.cwd = dir;
    options.env = std::move(env);
    options.timeout_seconds = timeout_seconds;
    return run_program(kSnakemake.string(), options);
}

std::vector<std::string> split_tabs(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    // getline yields no field after a trailing tab: a line "a", tab, "b", tab gives two fields,
    // while an empty field between two tabs is kept.
    for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
    return fields;
}

std::vector<std::map<std::string, std::string>> read_table(const std::filesystem::path& path) {
    const std::vector<std::string> lines = read_lines(path);
    std::vector<std::map<std::string, std::string>> rows;
    if (lines.empty()) return rows;
    const std::vector<std::string> header = split_tabs(lines[0]);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> fields = split_tabs(lines[i]);
        std::map<std::string, std::string> row;
        // A row shorter than the header lacks its last keys, so at() on them throws.
        for (std::size_t c = 0; c < header.size() && c < fields.size(); ++c) row[header[c]] = fields[c];
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace testsupport
