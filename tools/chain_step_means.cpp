// Checks chainsim's sampling against the exact distribution of its elastic
// model: runs chainsim once for each of many seeds in a prepared run
// directory, takes the final step parameters of every run, and compares the
// mean of each parameter of each step over the runs with its exact value.
//
// The model's step energy is the quadratic form 0.5 d^T S d of the
// deviations d from the equilibrium values, so at equilibrium every step's
// parameters are Gaussian with mean equal to the equilibrium values and
// covariance kT S^-1 (kT = 0.00198717 x 298 kcal/mol). With N independent
// runs, each mean over the runs has the standard error sqrt(kT (S^-1)_pp /
// N), and z = (mean - equilibrium) / standard error is a standard normal
// number: the root mean square of all z (6 per step) is 1 within about
// 1 / sqrt(2 x count) when the runs are independent samples of the model.
//
// Usage: chain_step_means [--generator NAME] [--moves N] [--data DIR]
//                         <run directory> <runs> <first seed>
// The run directory holds chainsim's inputs and its three output
// directories, as examples/chain56/run.sh prepares one; the two step-type
// tables are found as chainsim finds them (in the run directory, else in the
// data directory: --data, CHROMATIN_MC_DATA, the installed data). Seeds
// first seed ... first seed + runs - 1 go to chainsim through MC_SEED, and
// --generator, --moves and --data are passed on. chainsim is the one beside
// this program. Prints one line: the runs, the generator, the rms and the
// largest |z|.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "mc/base/data_files.hpp"
#include "mc/base/errors.hpp"
#include "mc/base/options.hpp"
#include "mc/base/program.hpp"
#include "mc/base/random.hpp"
#include "mc/model/model_variant.hpp"
#include "mc/model/sequence.hpp"
#include "mc/model/stiffness.hpp"
#include "mc/model/thermal_steps.hpp"

namespace {

namespace fs = std::filesystem;

const mc::ProgramHelp kHelp{
    "chain_step_means",
    "usage: chain_step_means [--generator NAME] [--moves N] [--data DIR] <run directory> "
    "<runs> <first seed>",
    "Runs chainsim with the seeds first seed ... first seed + runs - 1 in the run\n"
    "directory and compares the mean of every step parameter over the runs with\n"
    "its exact value: prints the root mean square of the z-scores of the means\n"
    "(1 for independent samples of the model) and the largest |z|."};

/// The exact distribution of the chain's step parameters.
struct ChainModel {
    int steps = 0;
    mc::DoubleTable eq;                           ///< the means, [parameter][step]
    std::vector<std::array<double, 6>> variance;  ///< kT (S^-1)_pp per step
};

// The model of the chain in the working directory.
ChainModel read_chain_model() {
    const std::string sequence = mc::chain_sequence_file;
    const mc::SequenceSize size = mc::get_seq_len(sequence);
    mc::CharTable names = mc::char_aloc2d(size.len_seq, mc::kNameSlot);
    ChainModel m;
    m.steps = mc::readsq_tetra_di(names, sequence);
    mc::StepTypeTable tetra(mc::kTetraEntries), di(mc::kDiEntries);
    mc::read_step_type_table(tetra, mc::model_file(mc::chain_model.tetra_table));
    mc::read_step_type_table(di, mc::model_file(mc::chain_model.di_table));
    mc::DoubleTable3 stif = mc::dbl_aloc3d(size.len_seq, 6, 6);
    m.eq = mc::dbl_aloc2d(6, size.len_seq);
    mc::assign_tetra_di(m.steps, names, tetra, di, stif, m.eq);
    const mc::ThermalSteps exact(stif, m.steps);
    for (int s = 0; s < m.steps; ++s) {
        const mc::Matrix6x6 c = exact.covariance(s);
        m.variance.push_back({c[0][0], c[1][1], c[2][2], c[3][3], c[4][4], c[5][5]});
    }
    return m;
}

// Runs chainsim in the working directory with MC_SEED=seed; throws when it
// fails.
void run_chainsim(unsigned int seed, const std::vector<std::string>& args) {
    const std::string program =
        (fs::canonical("/proc/self/exe").parent_path() / "chainsim").string();
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string seed_text = std::to_string(seed);
    if (setenv("MC_SEED", seed_text.c_str(), 1) != 0) throw mc::Error("cannot set MC_SEED");
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) throw mc::Error("cannot start chainsim");
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw mc::Error("chainsim failed with MC_SEED=" + seed_text + " (run it so to see why)");
}

// The final parameters of the run in `dir`, [parameter][step]: line s + 3
// of the parameter file holds step s.
std::vector<std::array<double, 6>> final_parameters(int steps) {
    const fs::path path = "output_dnaflex/output_coordinates_000000.dat";
    std::ifstream in(path);
    std::string line;
    for (int k = 0; k < 3 && std::getline(in, line); ++k) {
    }
    std::vector<std::array<double, 6>> p(static_cast<std::size_t>(steps));
    for (int s = 0; s < steps; ++s) {
        std::string pair;
        if (!std::getline(in, line))
            throw mc::InputError(path.string(), s + 4, "a step line", "the end");
        std::istringstream fields(line);
        fields >> pair;
        for (double& v : p[static_cast<std::size_t>(s)]) fields >> v;
        if (!fields) throw mc::InputError(path.string(), s + 4, "a pair and six numbers", line);
    }
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<std::string> generator;
    std::optional<int> moves;
    mc::Options options;
    options.text("--generator", "NAME", mc::kGeneratorOptionHelp, generator);
    options.number("--moves", "N", "the moves of each run (default: chainsim's)", moves, 0,
                   std::numeric_limits<int>::max());
    mc::add_data_option(options);
    return mc::run_main(kHelp.name, [&] {
        const mc::CommandLine line = mc::read_command_line(argc, argv, kHelp, options);
        if (line.answered) return *line.answered;
        if (line.positional.size() != 3) throw mc::Error(kHelp.usage);
        // The runs are made in the run directory (a relative --data still
        // means what it meant here).
        if (mc::data_directory().from == "--data")
            mc::set_data_directory(fs::absolute(mc::data_directory().path).string());
        std::error_code ec;
        fs::current_path(line.positional[0], ec);
        if (ec) throw mc::Error(line.positional[0] + ": cannot enter the run directory: " + ec.message());
        const auto runs = mc::parse_integer(line.positional[1]);
        if (!runs || *runs < 2) throw mc::Error("<runs>: expected at least 2 runs");
        const unsigned int first = mc::parse_seed(line.positional[2], "<first seed>");
        const mc::GeneratorChoice choice = mc::resolve_generator(generator);
        std::vector<std::string> args{"--generator", mc::generator_name(choice.kind)};
        if (moves) args.insert(args.end(), {"--moves", std::to_string(*moves)});
        if (mc::data_directory().from == "--data")
            args.insert(args.end(), {"--data", mc::data_directory().path});

        // The sums of the deviations from the exact means over the runs.
        const ChainModel model = read_chain_model();
        std::vector<std::array<double, 6>> sum(static_cast<std::size_t>(model.steps));
        for (long long r = 0; r < *runs; ++r) {
            run_chainsim(first + static_cast<unsigned int>(r), args);
            const auto p = final_parameters(model.steps);
            for (int s = 0; s < model.steps; ++s)
                for (int q = 0; q < 6; ++q)
                    sum[static_cast<std::size_t>(s)][static_cast<std::size_t>(q)] +=
                        p[static_cast<std::size_t>(s)][static_cast<std::size_t>(q)] -
                        model.eq[q][s];
        }

        // z of every mean, their root mean square and the largest.
        const double n = static_cast<double>(*runs);
        double squares = 0.0, largest = 0.0;
        for (int s = 0; s < model.steps; ++s) {
            for (int q = 0; q < 6; ++q) {
                const auto k = static_cast<std::size_t>(s), j = static_cast<std::size_t>(q);
                const double z = (sum[k][j] / n) / std::sqrt(model.variance[k][j] / n);
                squares += z * z;
                largest = std::max(largest, std::fabs(z));
            }
        }
        const int count = 6 * model.steps;
        std::printf(
            "%lld runs (seeds %u to %llu), %s: rms z of the %d step means %.3f, largest "
            "|z| %.2f\n",
            *runs, first, first + static_cast<unsigned long long>(*runs) - 1,
            mc::generator_name(choice.kind), count, std::sqrt(squares / count), largest);
        return 0;
    });
}
