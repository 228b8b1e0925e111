// chainsim's step means over 1000 independent runs against the exact means
// of its elastic model (tools/chain_step_means): xoshiro256** samples the
// model, the default rand does not.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/programs/chain_run.hpp"
#include "tests/support/files.hpp"
#include "tests/support/run_program.hpp"

namespace {

// The rms z of the step means that chain_step_means prints.
double rms_z(const std::string& generator) {
    testsupport::TempDir dir;
    chaintest::prepare_run_dir(dir.path());
    testsupport::ProgramOptions options;
    options.args = {"--generator", generator, dir.path().string(), "1000", "1"};
    options.env = {{"VELMORA", (testsupport::data_dir() / "structure").string()}};
    options.timeout_seconds = 900;
    const testsupport::ProgramRun run = testsupport::run_program("chain_step_means", options);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    std::printf("%s", run.out.c_str());
    const std::string key = "step means ";
    const std::size_t at = run.out.find(key);
    return at == std::string::npos ? -1.0 : std::strtod(run.out.c_str() + at + key.size(), nullptr);
}

TEST(ChainStepMeans, XoshiroSamplesTheExactMeansWhereRandIsBiased) {
    // 330 z-scores: their rms has a standard error of about 0.04.
    const double xoshiro = rms_z("xoshiro256**");
    EXPECT_GE(xoshiro, 0.9);
    EXPECT_LE(xoshiro, 1.1);
    // The same statistic finds the bias of rand (rms 1.6 to 1.8 over seed
    // ranges of 1000): it can tell.
    EXPECT_GT(rms_z("rand"), 1.3);
}

}  // namespace
