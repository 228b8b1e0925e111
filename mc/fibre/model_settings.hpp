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
#include "mc/model/stretching_force.hpp"

namespace mc {

/// The settings of one run, with the values every run has taken so far.
struct ModelSettings {
    double temperature = kTemperature;   ///< K, of the elastic moves and the Metropolis test
    double elastic_divisor = 7.0;        ///< the fibre's test takes the elastic energy / this
    double permittivity = 80.0;          ///< relative permittivity of the solvent
    double inverse_debye_length = 0.103; ///< 1/angstrom, as given (never derived from a salt)
    double nucleosome_charge = 6.0;      ///< elementary charges per nucleosome core
    /// mol/L of monovalent salt, from which the inverse Debye length and the
    /// Debye-Hueckel cut-offs follow (apply_salt); 0: not given, the inverse
    /// Debye length as given and the cut-offs of every run so far.
    double salt = 0.0;
    double force = 0.0;  ///< pN along z on the last base pair (stretching_force.hpp)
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
    bool option;  ///< a program option (--<name>); else it follows from the others
};

/// Every setting a run may choose, in the order they are listed and recorded.
/// The salt's row admits 0 only as its default (not given).
inline constexpr std::array<ModelSetting, 7> kModelSettings{{
    {"temperature", "K", &ModelSettings::temperature, 200.0, 400.0,
     "temperature of the elastic moves and the Metropolis test", true},
    {"elastic-divisor", "", &ModelSettings::elastic_divisor, 1.0, 1000.0,
     "divisor of the elastic energy in the fibre's Metropolis test", true},
    {"permittivity", "", &ModelSettings::permittivity, 1.0, 200.0,
     "relative permittivity of the solvent", true},
    {"inverse-debye-length", "1/angstrom", &ModelSettings::inverse_debye_length, 0.0, 2.0,
     "inverse Debye screening length", false},
    {"nucleosome-charge", "e", &ModelSettings::nucleosome_charge, -300.0, 300.0,
     "charge of a nucleosome core", true},
    {"salt", "mol/L", &ModelSettings::salt, 1e-4, 2.0,
     "concentration of monovalent salt", true},
    {"force", "pN", &ModelSettings::force, -kMaxForce, kMaxForce,
     "stretching force along z on the last base pair", true},
}};

/// The inverse Debye length (1/angstrom) of a 1:1 salt of `salt` mol/L at
/// `temperature` K in a solvent of relative permittivity `permittivity`:
/// kappa^2 = 2 N_A e^2 (1000 salt) / (epsilon_0 epsilon_r k_B T), with the
/// CODATA 2018 values N_A = 6.02214076e23 /mol, e = 1.602176634e-19 C,
/// k_B = 1.380649e-23 J/K (exact) and epsilon_0 = 8.8541878128e-12 F/m.
/// 0.1 mol/L at 298 K and 80 give 0.10300 per angstrom. Throws mc::Error
/// unless the three are positive and finite.
double salt_inverse_debye_length(double salt, double temperature, double permittivity);

/// The Debye-Hueckel cut-offs of a run: each keeps the number of screening
/// lengths it spans at the inverse Debye length 0.103 of every run so far
/// (200 angstrom for phosphates, 20.6 lengths; 500 for nucleosomes, 51.5).
struct ScreenedCutOffs {
    double phosphate;  ///< angstrom
    double nucleosome; ///< angstrom
};

/// The cut-offs at an inverse Debye length `kappa` (1/angstrom, positive):
/// 200 x 0.103 / kappa and 500 x 0.103 / kappa.
ScreenedCutOffs screened_cut_offs(double kappa);

/// With a salt given (settings.salt > 0), the inverse Debye length that
/// follows from it at the settings' temperature and permittivity; the
/// settings as they are otherwise.
void apply_salt(ModelSettings& settings);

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
