/*
 * Runs the fibre programs as child processes, once per engine, and compares what they print and
 * write. Each engine gets its own temporary directory, where fibreprep must succeed before
 * fibresim starts. The result trees are read into memory, then walked side by side in path order,
 * with numeric tolerance for the tables that may round differently and exact comparison for the
 * rest.
 */
#include "tests/support/fibre_program_runs.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

#include "tests/support/fibre_fixture.hpp"
#include "tests/support/files.hpp"

namespace testsupport {

namespace {

// Standard output without the lines that report processor time.
std::string without_timings(const std::string& out) {
    std::istringstream in(out);
    std::string line;
    std::string kept;
    while (std::getline(in, line)) {
        if (line.find("Time taken") == std::string::npos) kept += line + "\n";
    }
    return kept;
}

// The numbers of two energy tables agree to their printed digits (one unit
// in the last place at most, for a value that rounds either way).
void expect_same_numbers(const std::string& a, const std::string& b) {
    std::istringstream ia(a);
    std::istringstream ib(b);
    std::string ta;
    std::string tb;
    int compared = 0;
    while (ia >> ta) {
        // Fails when the second table runs out of tokens first; the check after the loop catches
        // the opposite case.
        ASSERT_TRUE(static_cast<bool>(ib >> tb));
        char* end_a = nullptr;
        char* end_b = nullptr;
        const double va = std::strtod(ta.c_str(), &end_a);
        const double vb = std::strtod(tb.c_str(), &end_b);
        // strtod stops at the first character that is no part of a number, so a token with
        // anything left over, such as a column title, is compared as text.
        if (*end_a != '\0' || *end_b != '\0') {
            EXPECT_EQ(ta, tb);
            continue;
        }
        // With three decimals, 12.345 and 12.346 pass and 12.345 and 12.347 do not. The excess
        // over 0.001 absorbs the binary rounding of the difference.
        EXPECT_LE(std::fabs(va - vb), 0.0011) << ta << " vs " << tb;
        ++compared;
    }
    EXPECT_FALSE(static_cast<bool>(ib >> tb));
    EXPECT_GE(compared, 8);  // one energy row at least
}

}  // namespace

ProgramRun run_fibre_program(const std::filesystem::path& dir, const std::string& program,
                             std::vector<std::string> args, const std::string& engine) {
    ProgramOptions options;
    options.args = std::move(args);
    options.cwd = dir;
    options.env = {{"MC_SEED", "29"}, {"FIBRESIM_ENGINE", engine}};
    options.timeout_seconds = 600;
    return run_program(program, options);
}

void expect_same_fibresim_trees(const FibreCase& fibre, const std::string& thousands,
                                int min_snapshots, const std::vector<std::string>& options) {
    std::map<std::string, std::map<std::string, std::string>> trees;
    std::map<std::string, std::string> outputs;
    for (const std::string engine : {"reference", "fast"}) {
        // Removed at the end of each pass, which is why the tree is kept as file contents and not
        // as paths.
        TempDir dir;
        prepare_fibre_dir(dir, fibre.positions, fibre.sequence);
        const ProgramRun prep =
            run_fibre_program(dir.path(), "fibreprep", {"pos.dat", "seq.dat", "out"}, engine);
        ASSERT_EQ(prep.exit_status, 0) << prep.err;
        std::vector<std::string> args = options;
        args.insert(args.end(), {"pos.dat", "seq.dat", thousands, "x", "out"});
        const ProgramRun run = run_fibre_program(dir.path(), "fibresim", std::move(args), engine);
        ASSERT_EQ(run.exit_status, 0) << run.err;
        trees[engine] = read_result_tree(dir.path() / "out");
        outputs[engine] = without_timings(run.out);
    }
    EXPECT_EQ(outputs["reference"], outputs["fast"]);

    const auto& ref = trees["reference"];
    const auto& fast = trees["fast"];
    ASSERT_EQ(ref.size(), fast.size());
    int snapshots = 0;
    // The sizes were asserted equal, so one end check serves both iterators. The maps are sorted
    // by path, which pairs corresponding files.
    for (auto r = ref.begin(), f = fast.begin(); r != ref.end(); ++r, ++f) {
        // True when the path starts with this prefix. Only these files may have different names
        // under the two engines.
        const bool pars = r->first.rfind("output_velmora/pars_", 0) == 0;
        if (!pars) {
            EXPECT_EQ(r->first, f->first);
        }
        if (pars || r->first == "output_velmora/energies_000000.dat") {
            SCOPED_TRACE(r->first);
            expect_same_numbers(r->second, f->second);
        } else {
            // Comparing inside EXPECT_TRUE keeps a failure message to the file name instead of
            // printing both contents.
            EXPECT_TRUE(r->second == f->second) << r->first << " differs";
        }
        if (r->first.rfind("output_cart/cart_000000_", 0) == 0) ++snapshots;
    }
    EXPECT_GE(snapshots, min_snapshots);
}

}  // namespace testsupport
