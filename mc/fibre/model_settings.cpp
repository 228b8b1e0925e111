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
    if (!std::isfinite(value) || value < s->low || value > s->high) {
        const std::string unit = *s->unit != '\0' ? std::string(" ") + s->unit : "";
        throw Error(format_text("%s: expected a value within %g to %g%s but found %g", s->name,
                                s->low, s->high, unit.c_str(), value));
    }
    settings.*s->member = value;
}

bool same_settings(const ModelSettings& a, const ModelSettings& b) {
    for (const ModelSetting& s : kModelSettings) {
        const double x = a.*s.member;
        const double y = b.*s.member;
        if (std::memcmp(&x, &y, sizeof x) != 0) return false;
    }
    return true;
}

}  // namespace mc
