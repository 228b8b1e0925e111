// The exact rebuild is the inverse of the analysis: a structure analysed by
// helixanalyze, rebuilt by helixrebuild from the exact file the analysis
// wrote (the local ".volk" file, and the global ".tirn" file), and analysed
// again gives back every base-pair and step parameter, and the rebuilt
// Watson-Crick pairs keep the N1-N3 distances of the structure.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/files.hpp"
#include "tests/support/run_program.hpp"

namespace {

namespace fs = std::filesystem;
using testsupport::ProgramOptions;
using testsupport::ProgramRun;
using testsupport::TempDir;

// Base-pair and step tolerances of the round trip (the files hold two decimals).
constexpr double kPairLength = 0.02;
constexpr double kPairAngle = 0.2;
constexpr double kStep = 0.011;
constexpr double kHydrogenBond = 0.15;

// The twelve numbers of every pair of a ".volk" or ".tirn" file, with its letters.
struct PairRow {
    std::string letters;
    double v[12];
};

std::vector<PairRow> read_exact_file(const std::string& path) {
    std::vector<PairRow> rows;
    const auto lines = testsupport::read_lines(path);
    for (std::size_t i = 2; i < lines.size(); ++i) {
        std::istringstream in(lines[i]);
        PairRow r;
        in >> r.letters;
        for (double& x : r.v) in >> x;
        if (in) rows.push_back(r);
    }
    return rows;
}

// One residue of a PDB file: its base letter and atoms.
struct Residue {
    char letter = ' ';
    std::map<std::string, std::array<double, 3>> atoms;
};

// The residues of the named chains (in file order) of the first model.
std::map<char, std::vector<Residue>> read_residues(const std::string& path) {
    std::map<char, std::vector<Residue>> chains;
    std::map<char, std::string> last_id;
    for (const std::string& line : testsupport::read_lines(path)) {
        if (line.rfind("END", 0) == 0) break;
        if (line.rfind("ATOM", 0) != 0 || line.size() < 54) continue;
        const char chain = line[21];
        const std::string id = line.substr(22, 5);
        auto& residues = chains[chain];
        if (residues.empty() || last_id[chain] != id) {
            residues.emplace_back();
            const std::string res_name = line.substr(17, 3);
            residues.back().letter = res_name[res_name.find_last_not_of(' ')];
            last_id[chain] = id;
        }
        std::string name = line.substr(12, 4);
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        residues.back().atoms[name] = {std::stod(line.substr(30, 8)), std::stod(line.substr(38, 8)),
                                       std::stod(line.substr(46, 8))};
    }
    return chains;
}

// N1 (purine) to N3 (pyrimidine) of every pair: strand I residue k with
// strand II residue N - k + 1.
std::vector<double> n1_n3_distances(const std::string& path, char chain1, char chain2) {
    auto chains = read_residues(path);
    const auto& s1 = chains[chain1];
    const auto& s2 = chains[chain2];
    EXPECT_EQ(s1.size(), s2.size()) << path;
    std::vector<double> d;
    auto ring_n = [](const Residue& r) {
        const bool purine = r.letter == 'A' || r.letter == 'G';
        return r.atoms.at(purine ? "N1" : "N3");
    };
    for (std::size_t k = 0; k < s1.size() && k < s2.size(); ++k) {
        const auto a = ring_n(s1[k]), b = ring_n(s2[s2.size() - 1 - k]);
        d.push_back(std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                              (a[2] - b[2]) * (a[2] - b[2])));
    }
    return d;
}

ProgramRun run(const std::string& program, const TempDir& dir, std::vector<std::string> args,
               const std::string& answers = "") {
    ProgramOptions options;
    options.args = std::move(args);
    options.cwd = dir.path();
    options.env["VELMORA"] = (testsupport::data_dir() / "structure").string();
    options.stdin_text = answers;
    return testsupport::run_program(program, options);
}

// Compares the base-pair parameters (columns 1-6) and, when `steps`, the
// step parameters (columns 7-12) of two exact files pair by pair.
void expect_same_parameters(const std::string& before, const std::string& after, bool steps,
                            double step_tolerance, const std::string& label) {
    const auto a = read_exact_file(before), b = read_exact_file(after);
    ASSERT_EQ(a.size(), b.size()) << label;
    ASSERT_FALSE(a.empty()) << label;
    for (std::size_t k = 0; k < a.size(); ++k) {
        EXPECT_EQ(a[k].letters, b[k].letters) << label << " pair " << k + 1;
        for (int j = 0; j < (steps ? 12 : 6); ++j) {
            const double tol = j < 3 ? kPairLength : j < 6 ? kPairAngle : step_tolerance;
            EXPECT_NEAR(a[k].v[j], b[k].v[j], tol)
                << label << " pair " << k + 1 << " column " << j + 1;
        }
    }
}

void expect_same_pairing(const std::string& input, char c1, char c2, const std::string& model,
                         const std::string& label) {
    const auto d0 = n1_n3_distances(input, c1, c2);
    const auto d1 = n1_n3_distances(model, 'A', 'B');
    ASSERT_EQ(d0.size(), d1.size()) << label;
    for (std::size_t k = 0; k < d0.size(); ++k)
        EXPECT_NEAR(d0[k], d1[k], kHydrogenBond) << label << " pair " << k + 1;
}

// The whole round trip on one structure: both exact files rebuilt and analysed.
void round_trip(const TempDir& dir, const std::string& input, std::vector<std::string> chains,
                char c1, char c2) {
    std::vector<std::string> args = chains;
    args.insert(args.end(), {input, "first"});
    ProgramRun r = run("helixanalyze", dir, args);
    ASSERT_EQ(0, r.exit_status) << r.err;

    // Local exact file: helixrebuild choice 1, source 5.
    r = run("helixrebuild", dir, {}, "1\n5\nfirst.volk\nlocal.pdb\n1\nN\n");
    ASSERT_EQ(0, r.exit_status) << r.err;
    r = run("helixanalyze", dir, {"local.pdb", "local"});
    ASSERT_EQ(0, r.exit_status) << r.err;
    expect_same_parameters(dir.file("first.volk"), dir.file("local.volk"), true, kStep,
                           input + " via .volk");
    expect_same_pairing(input, c1, c2, dir.file("local.pdb"), input + " via .volk");

    // Global exact file: helixrebuild choice 2, source 3 (its pairs placed
    // about the axis, its steps measured by the local analysis).
    r = run("helixrebuild", dir, {}, "2\n3\nfirst.tirn\nglobal.pdb\n1\n\nN\n");
    ASSERT_EQ(0, r.exit_status) << r.err;
    r = run("helixanalyze", dir, {"global.pdb", "global"});
    ASSERT_EQ(0, r.exit_status) << r.err;
    expect_same_parameters(dir.file("first.tirn"), dir.file("global.tirn"), false, 0.0,
                           input + " via .tirn");
    // Each pair's inclination and tip are rounded to 0.005 degrees apart in
    // the global file, so a step's bend may move by one more unit.
    expect_same_parameters(dir.file("first.volk"), dir.file("global.volk"), true, 2 * kStep,
                           input + " via .tirn, local steps");
    expect_same_pairing(input, c1, c2, dir.file("global.pdb"), input + " via .tirn");
}

TEST(ExactRebuild, OneKx5ChainsIAndJComeBack) {
    const fs::path pdb = testsupport::shared_data_dir() / "structures" / "1kx5.pdb";
    if (!fs::exists(pdb)) GTEST_SKIP() << "1KX5 is not available at " << pdb;
    TempDir dir;
    round_trip(dir, pdb.string(), {"--chains", "I,J"}, 'I', 'J');
}

TEST(ExactRebuild, AStructureOfItsOwnComesBack) {
    // A 14-mer with pairs of every kind, built from parameters of our own,
    // then every atom moved by up to 0.04 A so that no base is the standard one.
    TempDir dir;
    const std::string seq = "GATCCAGTTGACTG";
    auto partner = [](char b) { return b == 'A' ? 'T' : b == 'T' ? 'A' : b == 'G' ? 'C' : 'G'; };
    std::string volk = std::to_string(seq.size()) + " base-pairs\nheader\n";
    for (std::size_t k = 0; k < seq.size(); ++k) {
        const double t = static_cast<double>(k);
        char line[256];
        std::snprintf(line, sizeof line,
                      "%c-%c %.2f %.2f %.2f %.2f %.2f %.2f  %.2f %.2f %.2f %.2f %.2f %.2f\n",
                      seq[k], partner(seq[k]), 0.3 * std::sin(t), -0.15 + 0.1 * std::cos(t),
                      0.2 * std::sin(2 * t), 8 * std::sin(0.7 * t), -14 + 6 * std::cos(1.3 * t),
                      -3 + 4 * std::sin(0.4 * t), k ? 0.4 * std::sin(1.1 * t) : 0.0,
                      k ? -0.5 + 0.6 * std::cos(t) : 0.0, k ? 3.3 + 0.1 * std::sin(t) : 0.0,
                      k ? 3 * std::cos(t) : 0.0, k ? 6 * std::sin(0.8 * t) : 0.0,
                      k ? 34 + 3 * std::cos(1.7 * t) : 0.0);
        volk += line;
    }
    testsupport::write_file(dir.path() / "own.volk", volk);
    ProgramRun r = run("helixrebuild", dir, {}, "1\n5\nown.volk\nideal.pdb\n1\nN\n");
    ASSERT_EQ(0, r.exit_status) << r.err;

    // The rebuild measures what it was given, before any round trip.
    r = run("helixanalyze", dir, {"ideal.pdb", "ideal"});
    ASSERT_EQ(0, r.exit_status) << r.err;
    expect_same_parameters(dir.file("own.volk"), dir.file("ideal.volk"), true, kStep,
                           "own parameters");

    std::string moved;
    long atom = 0;
    for (std::string line : testsupport::read_lines(dir.file("ideal.pdb"))) {
        if (line.rfind("ATOM", 0) == 0) {
            ++atom;
            for (int c = 0; c < 3; ++c) {
                const double x = std::stod(line.substr(30 + 8 * c, 8)) +
                                 0.04 * std::sin(1.7 * static_cast<double>(atom) + 2.1 * c);
                char field[16];
                std::snprintf(field, sizeof field, "%8.3f", x);
                line.replace(30 + 8 * c, 8, field);
            }
        }
        moved += line + "\n";
    }
    testsupport::write_file(dir.path() / "own.pdb", moved);
    round_trip(dir, dir.file("own.pdb"), {}, 'A', 'B');
}

}  // namespace
