// Block models of the rebuild and their backbone connection.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "structure/io/files.hpp"
#include "structure/numerics/vecmat.hpp"
#include "structure/rebuild/helix_model.hpp"
#include "structure/rebuild/rebuild_dialogue.hpp"
#include "structure/rebuild/rebuild_local.hpp"
#include "tests/structure/rebuild_support.hpp"
#include "tests/structure/structure_error.hpp"
#include "tests/support/files.hpp"

namespace {

using namespace structure;
using rebuildtest::ScopedEnv;
using rebuildtest::StdinText;
using structuretest::structure_error;

// Only the last part of the path is searched for a dot, so the dot in run.d stays. Everything from
// the first dot on is replaced, which turns abc.def.out into abc.cnt, and a name without a dot
// just gains the ending.
TEST(ConnectionFile, NameUpToTheFirstDotOfTheFileName) {
    const std::pair<const char*, const char*> cases[] = {
        {"TIRN_gen.out", "TIRN_gen.cnt"},
        {"abc.def.out", "abc.cnt"},
        {"model", "model.cnt"},
        {"x.", "x.cnt"},
        {"run.d/model", "run.d/model.cnt"},
        {"./out/m.alc", "./out/m.cnt"},
    };
    for (const auto& [model, connected] : cases) EXPECT_EQ(connected, connection_file_name(model));
}

// One block model as read from its file. The rows of all three tables count from one; each bond
// row holds two atom numbers, and a name has room for two characters and the terminator.
struct AlcModel {
    long atoms = 0, bonds = 0;
    CMatrix names;
    LMatrix bond;
    DMatrix xyz;
};

AlcModel read_alc(const std::string& path) {
    AlcModel m;
    // The counts are read first because the tables must have their size before rdalc fills them.
    alc_counts(m.atoms, m.bonds, path);
    m.names = CMatrix(1, m.atoms, 0, 2);
    m.bond = LMatrix(1, m.bonds, 1, 2);
    m.xyz = DMatrix(1, m.atoms, 1, 3);
    rdalc(m.atoms, m.bonds, m.names, m.bond, m.xyz, path);
    return m;
}

// block_VOLK writes to a relative name, so each test runs in its own temporary directory. The
// members depend on their order: work_ must exist before cwd_ takes its path, and it is destroyed
// after cwd_.
class BlockModel : public testing::Test {
  protected:
    testsupport::TempDir work_;
    testsupport::ScopedCwd cwd_{work_.path()};
    ScopedEnv velmora_{"VELMORA", rebuildtest::data_root()};
};

TEST_F(BlockModel, OneBlockPerPairInItsFrameBondsRenumbered) {
    // B-DNA steps: block k is the block turned by 36 (k - 1) and raised by 3.38 (k - 1).
    DMatrix step_par(1, 3, 1, 6);
    // Row k describes the step from pair k - 1 to pair k, with the rise in column 3 and the twist
    // in column 6, so row 1 is left alone.
    for (long k = 2; k <= 3; ++k) step_par[k][3] = 3.38, step_par[k][6] = 36.0;
    {
        // The empty answer takes the default block file, which is then read separately below as
        // the reference.
        StdinText in("\n");
        testing::internal::CaptureStdout();
        block_VOLK(3, step_par, 0, "blocks.alc");
        EXPECT_EQ("\nGeometry data file name for the block (Dft BLOCK.alc): ",
                  testing::internal::GetCapturedStdout());
    }
    const AlcModel block = read_alc(rebuildtest::data_root() + "/BaseGeo/BLOCK.alc");
    const AlcModel m = read_alc("blocks.alc");
    ASSERT_EQ(3 * block.atoms, m.atoms);
    ASSERT_EQ(3 * block.bonds, m.bonds);
    for (long k = 1; k <= 3; ++k) {
        const double t = deg2rad(36.0 * (k - 1)), h = 3.38 * (k - 1);
        for (long i = 1; i <= block.atoms; ++i) {
            // The blocks follow one another in the file, so atom i of block k comes after the k -
            // 1 complete blocks before it.
            const long a = (k - 1) * block.atoms + i;
            // Points at column 1 of the row, so p[0] to p[2] are x, y and z.
            const double* p = &block.xyz[i][1];
            EXPECT_STREQ(block.names[i].data(), m.names[a].data());
            // The block is turned about z first and then raised. For k = 2 the point (1, 0, 0)
            // goes to about (0.809, 0.588, 3.38).
            EXPECT_NEAR(std::cos(t) * p[0] - std::sin(t) * p[1], m.xyz[a][1], 1e-4) << a;
            EXPECT_NEAR(std::sin(t) * p[0] + std::cos(t) * p[1], m.xyz[a][2], 1e-4) << a;
            EXPECT_NEAR(p[2] + h, m.xyz[a][3], 1e-4) << a;
        }
        for (long b = 1; b <= block.bonds; ++b)
            for (long e = 1; e <= 2; ++e)
                EXPECT_EQ(block.bond[b][e] + (k - 1) * block.atoms,
                          m.bond[(k - 1) * block.bonds + b][e]);
    }
}

TEST_F(BlockModel, ConnectionLinksTheBackboneMarkersFromPairToPair) {
    DMatrix step_par(1, 4, 1, 6);
    for (long k = 2; k <= 4; ++k) step_par[k][3] = 3.38, step_par[k][6] = 36.0;
    {
        StdinText in("\n");
        testing::internal::CaptureStdout();
        block_VOLK(4, step_par, 0, "VOLK_gen.out");
        testing::internal::GetCapturedStdout();
    }
    testing::internal::CaptureStdout();
    // The connection step reads the model written just above and puts its result in a second file,
    // so both can be compared afterwards.
    const std::string connected = connect_block_model("VOLK_gen.out");
    EXPECT_EQ(
        "\n\aFile VOLK_gen.out has NO backbone connection information"
        "\n\aFile VOLK_gen.cnt HAS backbone connection information\n",
        testing::internal::GetCapturedStdout());
    EXPECT_EQ("VOLK_gen.cnt", connected);
    // One O3 and one O2 marker per pair: three more bonds along each strand.
    const AlcModel before = read_alc("VOLK_gen.out"), after = read_alc("VOLK_gen.cnt");
    // Four pairs have three gaps, and each of the two strands gains one bond per gap, six in all.
    EXPECT_EQ(before.bonds + 2 * 3, after.bonds);
    for (long i = 1; i <= after.atoms; ++i) EXPECT_STRNE("BR", after.names[i].data());
}

TEST_F(BlockModel, BlockFilesBeyondTheDataModelStop) {
    testsupport::TempDir root;
    std::filesystem::create_directory(root.path() / "BaseGeo");
    std::string big = "  101 ATOMS,     0 BONDS\n";
    // The file is consistent with its header and holds one atom more than the limit of 100.
    for (int i = 1; i <= 101; ++i) big += std::to_string(i) + " C 0 0 0\n";
    testsupport::write_file(root.path() / "BaseGeo" / "big.alc", big);
    // The block has two atoms, but its only bond joins atom 1 to atom 3.
    testsupport::write_file(root.path() / "BaseGeo" / "loose.alc",
                            "2 ATOMS, 1 BONDS\n1 C 0 0 0\n2 C 1 0 0\n1 1 3\n");
    // Block files are now looked up below the root prepared here and no longer in the data
    // directory the fixture set.
    ScopedEnv velmora("VELMORA", root.path().string());
    DMatrix step_par(1, 2, 1, 6);
    EXPECT_EQ(structure_error([&] {
                  StdinText in("big.alc\n");
                  block_VOLK(2, step_par, 0, "b.alc");
              }),
              "Block file " + root.file("BaseGeo/big.alc") + " holds more than 100 atoms");
    EXPECT_EQ(structure_error([&] {
                  StdinText in("loose.alc\n");
                  block_VOLK(2, step_par, 0, "b.alc");
              }),
              "Bond 1 of " + root.file("BaseGeo/loose.alc") + " joins an atom outside the block");
}

}  // namespace
