// The conditions of a run: the options that choose them (salt, temperature,
// elastic divisor, permittivity, nucleosome charge, force), the "model" section of
// the run record that keeps them, and the check that a continued run keeps
// the conditions of its run. Every function here iterates kModelSettings, so
// a setting opened there is an option, recorded and checked without more.
//
//   "model": {"temperature": 298, "elastic_divisor": 7, "permittivity": 80,
//             "inverse_debye_length": 0.103, "nucleosome_charge": 6,
//             "salt": null | 0.05, "force": 0, "dh_cut_off": 200,
//             "nucl_dh_cut_off": 500}
//
// (a bare chain records its temperature, elastic divisor and force alone;
// "salt" is null when the run was given none).
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "mc/base/options.hpp"
#include "mc/fibre/fibre_model.hpp"
#include "mc/fibre/model_settings.hpp"

namespace mc {

/// The conditions that a command line chose.
struct ConditionChoice {
    ModelSettings settings;                  ///< the defaults with the values given
    std::vector<const ModelSetting*> given;  ///< the settings given, in order

    /// The settings of the run: those chosen, with the inverse Debye length
    /// of the salt when one is given (apply_salt).
    ModelSettings resolved() const;
};

/// Which conditions a program takes.
enum class ConditionScope {
    fibre,  ///< every setting that is an option
    chain,  ///< the bare chain: temperature, elastic divisor and force
};

/// Adds an option --<name> for every setting of `scope` that is one (see
/// ModelSetting::option), taken into `choice` with its range checked: a
/// value outside it is refused with "--<name>: expected a number from <low>
/// to <high> <unit> but found <text>".
void add_condition_options(Options& options, ConditionChoice& choice, ConditionScope scope);

/// The record key of a setting: its name with '_' for '-'.
std::string record_key(const ModelSetting& setting);

/// The "model" section of a fibre run's record: every setting, and the
/// Debye-Hueckel cut-offs of `model` (angstrom).
nlohmann::json model_record(const FibreModel& model);

/// The "model" section of a bare chain's record.
nlohmann::json chain_model_record(const ModelSettings& settings);

/// The settings that `section` (a record's "model" section) holds: a setting
/// it lacks has its default, and a missing or null section means the
/// defaults (every run before the conditions were recorded had them).
/// Throws mc::Error "<where>: model: <key>: ..." for a value that is not a
/// number or lies outside its range.
ModelSettings settings_from_record(const nlohmann::json& section, const std::string& where);

/// For a continued run: throws mc::Error with one line naming the first
/// option of `choice` whose value differs from the run's (`recorded`):
/// "--salt: the run was made at 0.1 mol/L, not 0.05; a continued run keeps
/// the conditions of its run".
void check_continued_conditions(const ConditionChoice& choice, const ModelSettings& recorded);

/// The first setting in which two runs' settings differ (bit for bit), the
/// options before the settings that follow from them; null when none does.
const ModelSetting* first_difference(const ModelSettings& a, const ModelSettings& b);

/// When `setup` (fibreprep's record) drew a thermal start at conditions other
/// than a run's `settings`, a line saying so ("the thermal start was drawn
/// with elastic-divisor 7, the run has 1: it starts out of equilibrium"),
/// else empty.
std::string start_conditions_note(const nlohmann::json& setup, const ModelSettings& settings);

}  // namespace mc
