/*
 * Looks up, sets and compares the fibre model's settings by looping over kModelSettings, whose
 * member pointers let one loop serve every row, and derives the screening constants from a salt.
 * Setting a value changes that member alone, so apply_salt has to run after salt, temperature and
 * permittivity are in place, and again if one of them changes.
 */
#include "mc/fibre/model_settings.hpp"

#include <cmath>
#include <cstring>
#include <string>

#include "mc/base/errors.hpp"
#include "mc/base/output_file.hpp"

namespace mc {

const ModelSetting* find_model_setting(std::string_view name) {
    for (const ModelSetting& s : kModelSettings) {
        if (name == s.name) return &s;
    }
    return nullptr;
}

void set_model_setting(ModelSettings& settings, std::string_view name, double value) {
    const ModelSetting* s = find_model_setting(name);
    if (s == nullptr) throw Error(std::string(name) + ": not a setting of the fibre model");
    // NaN compares false with both bounds, so only the isfinite test stops it. A throw here leaves
    // the settings untouched.
    if (!std::isfinite(value) || value < s->low || value > s->high) {
        const std::string unit = *s->unit != '\0' ? std::string(" ") + s->unit : "";
        throw Error(format_text("%s: expected a value within %g to %g%s but found %g", s->name,
                                s->low, s->high, unit.c_str(), value));
    }
    settings.*s->member = value;
}

double salt_inverse_debye_length(double salt, double temperature, double permittivity) {
    // The comparisons are written positively and negated as a whole so that a NaN fails them too.
    if (!(salt > 0.0 && temperature > 0.0 && permittivity > 0.0) || !std::isfinite(salt) ||
        !std::isfinite(temperature) || !std::isfinite(permittivity)) {
        throw Error(format_text("salt %g mol/L at %g K and permittivity %g: no screening length",
                                salt, temperature, permittivity));
    }
    constexpr double avogadro = 6.02214076e23;        // 1/mol
    constexpr double elementary = 1.602176634e-19;    // C
    constexpr double boltzmann = 1.380649e-23;        // J/K
    constexpr double vacuum = 8.8541878128e-12;       // F/m
    constexpr double per_cubic_metre = 1000.0;        // mol/L to mol/m^3
    const double kappa2 = 2.0 * avogadro * elementary * elementary * per_cubic_metre * salt /
                          (vacuum * permittivity * boltzmann * temperature);  // 1/m^2
    // The factor takes 1/m to 1/angstrom: about 1.03e9 per metre becomes 0.103.
    return std::sqrt(kappa2) * 1e-10;
}

ScreenedCutOffs screened_cut_offs(double kappa) {
    constexpr double kappa_so_far = 0.103;
    // Both cut-offs scale as 1 / kappa: 0.206 halves them to 100 and 250 angstrom.
    return {200.0 * kappa_so_far / kappa, 500.0 * kappa_so_far / kappa};
}

void apply_salt(ModelSettings& settings) {
    if (settings.salt > 0.0)
        settings.inverse_debye_length = salt_inverse_debye_length(
            settings.salt, settings.temperature, settings.permittivity);
}

bool same_settings(const ModelSettings& a, const ModelSettings& b) {
    for (const ModelSetting& s : kModelSettings) {
        const double x = a.*s.member;
        const double y = b.*s.member;
        // Comparing bytes tells 0.0 from -0.0, which == would not.
        if (std::memcmp(&x, &y, sizeof x) != 0) return false;
    }
    return true;
}

}  // namespace mc
