// The settings a run may choose: one table row per setting, the defaults of
// every run so far, range checks with one-line messages, and the constants
// of the pair sums formed from them.
#include "mc/fibre/model_settings.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "mc/base/errors.hpp"
#include "mc/fibre/fibre_constants.hpp"

namespace {

TEST(ModelSettings, EveryMemberHasOneRowAndTheDefaultsOfEveryRunSoFar) {
    // A member without its row would go unrecorded and unchecked.
    EXPECT_EQ(sizeof(mc::ModelSettings), mc::kModelSettings.size() * sizeof(double));
    // insert returns false in second for a name already in the set, so two rows that share a name
    // fail in the loop below.
    std::set<std::string> names;
    for (const mc::ModelSetting& s : mc::kModelSettings) {
        SCOPED_TRACE(s.name);
        EXPECT_TRUE(names.insert(s.name).second);
        // Addresses are compared, not contents: the lookup has to hand back the table's own row,
        // so a copy with equal fields would fail.
        EXPECT_EQ(mc::find_model_setting(s.name), &s);
        // The salt's default 0 stands for none given.
        if (s.member != &mc::ModelSettings::salt) {
            // Only the lower bound is waived for the salt; its default still has to respect the
            // upper one.
            EXPECT_LE(s.low, mc::setting_default(s));
        }
        EXPECT_GE(s.high, mc::setting_default(s));
    }
    const mc::ModelSettings d;
    EXPECT_EQ(d.temperature, 298.0);
    EXPECT_EQ(d.elastic_divisor, 7.0);
    EXPECT_EQ(d.permittivity, 80.0);
    EXPECT_EQ(d.inverse_debye_length, 0.103);
    EXPECT_EQ(d.nucleosome_charge, 6.0);
    EXPECT_EQ(d.salt, 0.0);
    EXPECT_FALSE(mc::find_model_setting("inverse-debye-length")->option);
}

TEST(ModelSettings, SetTakesValuesInRangeAndRefusesOthersWithOneLine) {
    mc::ModelSettings s;
    mc::set_model_setting(s, "inverse-debye-length", 0.2);
    mc::set_model_setting(s, "temperature", 310.0);
    EXPECT_EQ(s.inverse_debye_length, 0.2);
    EXPECT_EQ(s.temperature, 310.0);
    // Both answers of same_settings are asked for, since the refusals below rest on it: a
    // comparison that always said true would hide a value kept after a refusal.
    EXPECT_FALSE(mc::same_settings(s, mc::ModelSettings{}));
    EXPECT_TRUE(mc::same_settings(mc::ModelSettings{}, mc::ModelSettings{}));

    struct Bad {
        const char* name;
        double value;
        const char* message;
    };
    // A NaN compares false with everything, so a check asking only whether the value is below low
    // or above high would let it through. This case holds the check to refusing it.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Bad& b : {
             Bad{"temperature", 1000.0,
                 "temperature: expected a value within 200 to 400 K but found 1000"},
             Bad{"elastic-divisor", 0.5,
                 "elastic-divisor: expected a value within 1 to 1000 but found 0.5"},
             Bad{"inverse-debye-length", nan,
                 "inverse-debye-length: expected a value within 0 to 2 1/angstrom but found nan"},
             Bad{"kappa", 0.1, "kappa: not a setting of the fibre model"},
         }) {
        // Each case starts from fresh defaults, so the comparison after the catch shows a change
        // made by this call alone.
        mc::ModelSettings t;
        try {
            mc::set_model_setting(t, b.name, b.value);
            ADD_FAILURE() << b.name << " " << b.value << " was taken";
        } catch (const mc::Error& e) {
            EXPECT_STREQ(e.what(), b.message);
        }
        EXPECT_TRUE(mc::same_settings(t, mc::ModelSettings{})) << "a refused value was kept";
    }
}

TEST(FibreConstants, PairSumsTakeTheChosenSettingsAndTheirOwnCutOffs) {
    const mc::FibreConstants today;
    const mc::DhParams ph = today.phosphate_dh();
    const mc::DhParams nucl = today.nucl_dh();
    EXPECT_EQ(ph.upper, 200.0);
    EXPECT_EQ(nucl.upper, 500.0);
    EXPECT_EQ(ph.kappa, 0.103);
    // The expected value is written as a product because the literal 1.1126e-10 may round to a
    // neighbouring double, and EXPECT_EQ allows no difference.
    EXPECT_EQ(ph.k, 1.1126 * 1e-10);
    EXPECT_EQ(today.boltzmann_ev, today.boltzmann_kcal / today.kcal_per_ev);
    EXPECT_EQ(today.bead_lj().sigma_bead, 20.0 / 1.55);
    EXPECT_EQ(today.nucl_lj().sigma_nucl, 110.0 / 1.55);

    mc::ModelSettings chosen;
    // Both values differ from the defaults of 80 and 0.103, so a pair sum that kept a built-in
    // constant instead of reading the settings would fail for either body.
    chosen.permittivity = 40.0;
    chosen.inverse_debye_length = 0.05;
    const mc::FibreConstants other{chosen};
    for (const mc::DhParams& p : {other.phosphate_dh(), other.nucl_dh()}) {
        EXPECT_EQ(p.eps_r, 40.0);
        EXPECT_EQ(p.kappa, 0.05);
    }
}

}  // namespace
