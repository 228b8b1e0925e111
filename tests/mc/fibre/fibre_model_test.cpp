// The model read for a fibre: its tables sized to the topology, the charges
// of its bodies from the chosen settings.
#include "mc/fibre/fibre_model.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/fibre_fixture.hpp"

namespace {

TEST(FibreModel, TablesFitTheTopologyAndChargesFollowTheSettings) {
    testsupport::TempDir dir;
    testsupport::prepare_fibre_dir(dir);
    const testsupport::ScopedCwd cwd(dir.path());
    mc::ModelSettings chosen;
    chosen.nucleosome_charge = 4.5;
    const mc::FibreInputs inputs{"pos.dat", "seq.dat", false};
    const mc::FibreModel model = mc::read_fibre_model(
        inputs, mc::measure_fibre(inputs, mc::read_positions(inputs)), false, chosen);
    const mc::Topology& t = model.topology;
    EXPECT_EQ(model.eq_mc.cols(), t.flexible_steps());
    EXPECT_EQ(model.stif_mc.extent0(), t.flexible_steps());
    EXPECT_EQ(model.nucl_charge, std::vector<double>(2, 4.5));
    ASSERT_EQ(model.ph_charge.size(), 2u * static_cast<unsigned>(t.fibre_steps()));
    // Linker and core phosphates alike carry one negative charge each.
    EXPECT_EQ(model.ph_charge, std::vector<double>(model.ph_charge.size(), -1.0));
}

}  // namespace
