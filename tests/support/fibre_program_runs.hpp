// fibreprep and fibresim run as programs under both engines on one fibre,
// and their output trees compared.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/engine_runs.hpp"
#include "tests/support/run_program.hpp"

namespace testsupport {

/// Runs `program` in `dir` with MC_SEED=29 and FIBRESIM_ENGINE=`engine`.
ProgramRun run_fibre_program(const std::filesystem::path& dir, const std::string& program,
                             std::vector<std::string> args, const std::string& engine);

/// Prepares a run directory for `fibre` per engine, runs fibreprep and
/// fibresim for `thousands` thousand iterations under the reference and the
/// fast engine, and expects the same printed summary (timings aside) and the
/// same output trees: every file byte for byte but the energy table and the
/// parameter file, which agree to their printed digits. At least
/// `min_snapshots` snapshots besides the final state are expected.
/// `options` go to fibresim before its arguments.
void expect_same_fibresim_trees(const FibreCase& fibre, const std::string& thousands,
                                int min_snapshots, const std::vector<std::string>& options = {});

}  // namespace testsupport
