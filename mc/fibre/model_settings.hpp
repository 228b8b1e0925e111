// The settings of the fibre model that a run may choose, and the table that
// names them. Every other constant of the model is fixed (fibre_model.hpp).
//
// The table is the one list that the options of the programs, the run
// record, the checkpoint and the check of a continued run read: opening a
// further setting to users is one member here and one row of the table.
#pragma once

#include <array>
#include <string_view>

#include "mc/model/energy.hpp"

namespace mc {

/// The settings of one run, with the values every run has taken so far.
struct ModelSettings {
    double temperature = kTemperature;   ///< K, of the elastic moves and the Metropolis test
    double elastic_divisor = 7.0;        ///< the fibre's test takes the elastic energy / this
    double permittivity = 80.0;          ///< relative permittivity of the solvent
    double inverse_debye_length = 0.103; ///< 1/angstrom, as given (never derived from a salt)
    double nucleosome_charge = 6.0;      ///< elementary charges per nucleosome core
};

/// One named setting: its option-style name, unit, member and the closed
/// range of values a run may give it.
struct ModelSetting {
    const char* name;
    const char* unit;
    double ModelSettings::*member;
    double low;
    double high;
    const char* meaning;
};

/// Every setting a run may choose, in the order they are listed and recorded.
inline constexpr std::array<ModelSetting, 5> kModelSettings{{
    {"temperature", "K", &ModelSettings::temperature, 200.0, 400.0,
     "temperature of the elastic moves and the Metropolis test"},
    {"elastic-divisor", "", &ModelSettings::elastic_divisor, 1.0, 1000.0,
     "divisor of the elastic energy in the fibre's Metropolis test"},
    {"permittivity", "", &ModelSettings::permittivity, 1.0, 200.0,
     "relative permittivity of the solvent"},
    {"inverse-debye-length", "1/angstrom", &ModelSettings::inverse_debye_length, 0.0, 2.0,
     "inverse Debye screening length"},
    {"nucleosome-charge", "e", &ModelSettings::nucleosome_charge, -300.0, 300.0,
     "charge of a nucleosome core"},
}};

/// The default of a setting (the value of ModelSettings{}).
inline double setting_default(const ModelSetting& setting) {
    return ModelSettings{}.*setting.member;
}

/// The setting called `name`, or null.
const ModelSetting* find_model_setting(std::string_view name);

/// Sets the setting called `name` to `value`. Throws mc::Error "<name>:
/// expected a value within <low> to <high> <unit> but found <value>" for a
/// value outside its range (or not finite), and "<name>: not a setting of
/// the fibre model" for an unknown name.
void set_model_setting(ModelSettings& settings, std::string_view name, double value);

/// Whether two runs' settings are the same, value for value (bit for bit).
bool same_settings(const ModelSettings& a, const ModelSettings& b);

}  // namespace mc
