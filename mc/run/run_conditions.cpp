/*
 * Turns the table kModelSettings into command-line options, record sections and comparisons
 * between runs. A row carries a pointer to a member of ModelSettings, so one loop can read or
 * write the matching field, and a setting with its own wording or rule is picked out by comparing
 * that pointer. Options fill a ConditionChoice with the values and the rows given; resolved() then
 * derives what follows from the salt. The record functions write settings under keys made from the
 * row names, and settings_from_record reads them back by the same keys for the checks on continued
 * runs and thermal starts.
 */
#include "mc/run/run_conditions.hpp"

#include <cmath>
#include <cstring>

#include "mc/base/errors.hpp"
#include "mc/base/parse.hpp"

namespace mc {

namespace {

// The settings a thermal start is drawn at (and the elastic test of a bare
// chain depends on): the temperature and the divisor.
bool draws_depend_on(const ModelSetting& s) {
    return s.member == &ModelSettings::temperature || s.member == &ModelSettings::elastic_divisor;
}

// The chain takes the settings its draws depend on, plus the force. A setting added to
// draws_depend_on therefore also becomes a chain option and a field of the chain's record, if its
// row is an option.
bool in_scope(const ModelSetting& s, ConditionScope scope) {
    if (!s.option) return false;
    if (scope == ConditionScope::fibre) return true;
    return draws_depend_on(s) || s.member == &ModelSettings::force;
}

// The unit must not be a null pointer, as its first character is read; a setting without a unit
// gives the bare number.
std::string with_unit(double value, const ModelSetting& s) {
    return number_text(value) + (*s.unit != '\0' ? std::string(" ") + s.unit : "");
}

// The help line of a setting's option, whose default is `d`.
std::string option_help(const ModelSetting& s, double d, ConditionScope scope) {
    if (s.member == &ModelSettings::salt)
        return "monovalent salt in mol/L: the inverse Debye length follows from it at the run's "
               "temperature and permittivity, and the Debye-Hueckel cut-offs keep their number "
               "of screening lengths (default: none, the inverse Debye length 0.103 per "
               "angstrom of 0.1 mol/L at 298 K)";
    // The fibre's wording is tested first, so the next test on the same member is left with the
    // chain.
    if (s.member == &ModelSettings::elastic_divisor && scope == ConditionScope::fibre)
        return "the fibre's Metropolis test takes the elastic energy / D, so the linker samples "
               "as at D kT (default " +
               number_text(d) + "; 1: the step tables' own stiffness)";
    if (s.member == &ModelSettings::elastic_divisor)
        return "the Metropolis test takes the elastic energy / D, so the chain samples as at "
               "D kT (default " +
               number_text(d) + ": the step tables' own stiffness)";
    if (s.member == &ModelSettings::force)
        return "a constant force in pN along z on the last base pair, base pair 0 held at the "
               "origin (negative: along -z); its load -F z_end enters the Metropolis test, not "
               "divided by the elastic divisor (default " +
               number_text(d) + ": none)";
    return std::string(s.meaning) + " (default " + with_unit(d, s) + ")";
}

// Any option not named here shows Q, so a new one needs its own line to get another letter.
const char* placeholder(const ModelSetting& s) {
    if (s.member == &ModelSettings::salt) return "C";
    if (s.member == &ModelSettings::temperature) return "T";
    if (s.member == &ModelSettings::elastic_divisor) return "D";
    if (s.member == &ModelSettings::permittivity) return "E";
    if (s.member == &ModelSettings::force) return "F";
    return "Q";
}

}  // namespace

// Works on a copy, so the choice keeps the values as they were given and a second call starts from
// the same ones.
ModelSettings ConditionChoice::resolved() const {
    ModelSettings s = settings;
    apply_salt(s);
    return s;
}

void add_condition_options(Options& options, ConditionChoice& choice, ConditionScope scope) {
    for (const ModelSetting& s : kModelSettings) {
        if (!in_scope(s, scope)) continue;
        // The callback may run after this loop has ended, so it keeps a pointer to the table's
        // row. It holds `choice` by reference, which must therefore live until the options have
        // been read.
        const ModelSetting* row = &s;
        // The default in the help is what `choice` holds at this moment, so a program with
        // defaults of its own must set them before adding the options.
        options.value("--" + std::string(s.name), placeholder(s),
                      option_help(s, choice.settings.*s.member, scope),
                      [&choice, row](const std::string& text) {
                          // The finite test cannot be left out: NaN compares false with both
                          // limits and would pass the range test.
                          const auto v = parse_double(text);
                          if (!v || !std::isfinite(*v) || *v < row->low || *v > row->high)
                              throw Error("expected a number from " + number_text(row->low) +
                                          " to " + with_unit(row->high, *row) + " but found " +
                                          quote(text));
                          // -0 is 0: the same run, record and continuation.
                          choice.settings.*row->member = *v == 0.0 ? 0.0 : *v;
                          // Reached only after the value has passed and been stored, so `given`
                          // names no refused setting.
                          choice.given.push_back(row);
                      });
    }
}

// Writing and reading both go through this key, so elastic-divisor is stored and found as
// elastic_divisor; changing the rule would make settings in older records look absent and fall
// back to their defaults.
std::string record_key(const ModelSetting& setting) {
    std::string key = setting.name;
    for (char& c : key)
        if (c == '-') c = '_';
    return key;
}

nlohmann::json model_record(const FibreModel& model) {
    nlohmann::json section = nlohmann::json::object();
    for (const ModelSetting& s : kModelSettings) {
        const double v = model.settings.*s.member;
        // A salt of 0 means that none was given. It is written as null, which settings_from_record
        // skips, leaving the default.
        if (s.member == &ModelSettings::salt && v == 0.0)
            section[record_key(s)] = nullptr;
        else
            section[record_key(s)] = v;
    }
    // The cut-offs are no rows of the table: they are recorded for the reader of the file, and
    // settings_from_record does not take them back.
    section["dh_cut_off"] = model.dh_cut_off;
    section["nucl_dh_cut_off"] = model.nucl_dh_cut_off;
    return section;
}

// The salt is outside the chain's scope, so the null case of model_record does not arise here.
nlohmann::json chain_model_record(const ModelSettings& settings) {
    nlohmann::json section = nlohmann::json::object();
    for (const ModelSetting& s : kModelSettings)
        if (in_scope(s, ConditionScope::chain)) section[record_key(s)] = settings.*s.member;
    return section;
}

ModelSettings settings_from_record(const nlohmann::json& section, const std::string& where) {
    ModelSettings settings;
    if (section.is_null()) return settings;
    if (!section.is_object()) throw Error(where + ": model: not a section of settings");
    for (const ModelSetting& s : kModelSettings) {
        const std::string key = record_key(s);
        // The test for the key must come first, since indexing a const object with an absent key
        // is undefined in the JSON library.
        if (!section.contains(key) || section[key].is_null()) continue;
        const nlohmann::json& v = section[key];
        if (!v.is_number())
            throw Error(where + ": model: " + key + ": expected a number but found " + v.dump());
        // The error from the setter is thrown again with `where` in front, so the message tells
        // which record holds the bad value. apply_salt is not called here: the inverse Debye
        // length comes from its own key.
        try {
            set_model_setting(settings, s.name, v.get<double>());
        } catch (const Error& e) {
            throw Error(where + ": model: " + e.what());
        }
    }
    return settings;
}

// Only options actually given are compared, so a continued run without any passes. The values are
// those typed, before the salt is applied.
void check_continued_conditions(const ConditionChoice& choice, const ModelSettings& recorded) {
    for (const ModelSetting* s : choice.given) {
        const double given = choice.settings.*s->member;
        const double was = recorded.*s->member;
        // By value: a record that holds -0 was made at 0 (the values are finite).
        if (given == was) continue;
        // The wording has three forms: no salt given, "at" for a salt or temperature, and "with"
        // plus the name for the rest. A divisor of 7 continued with 1 reads "the run was made with
        // elastic-divisor 7, not 1".
        const std::string made =
            s->member == &ModelSettings::salt && was == 0.0
                ? "with no salt given (the inverse Debye length " +
                      number_text(recorded.inverse_debye_length) + " per angstrom)"
                : (s->member == &ModelSettings::salt || s->member == &ModelSettings::temperature
                       ? "at "
                       : "with " + std::string(s->name) + " ") +
                      with_unit(was, *s);
        throw Error("--" + std::string(s->name) + ": the run was made " + made + ", not " +
                    number_text(given) + "; a continued run keeps the conditions of its run");
    }
}

const ModelSetting* first_difference(const ModelSettings& a, const ModelSettings& b) {
    // The options first: a salt that differs is named rather than its kappa.
    for (const bool option : {true, false}) {
        for (const ModelSetting& s : kModelSettings) {
            const double x = a.*s.member;
            const double y = b.*s.member;
            // Comparing bytes makes 0 and -0 differ, unlike the comparison by value in
            // check_continued_conditions.
            if (s.option == option && std::memcmp(&x, &y, sizeof x) != 0) return &s;
        }
    }
    return nullptr;
}

std::string start_conditions_note(const nlohmann::json& setup, const ModelSettings& settings) {
    // The presence of the key decides, not its value.
    if (!setup.is_object() || !setup.contains("thermal_start")) return "";
    ModelSettings drawn;
    // The result is only a note, so a set-up record that cannot be read gives an empty one instead
    // of stopping the run. A missing "model" section becomes null and so stands for the defaults.
    try {
        drawn = settings_from_record(setup.value("model", nlohmann::json()), "set-up record");
    } catch (const Error&) {
        return "";
    }
    // The draws depend on the temperature and the divisor alone.
    const ModelSetting* s = nullptr;
    // The first difference in table order is the one named; if temperature and divisor both
    // differ, the note speaks of one.
    for (const ModelSetting& row : kModelSettings) {
        const double x = drawn.*row.member, y = settings.*row.member;
        if (draws_depend_on(row) && std::memcmp(&x, &y, sizeof x) != 0) {
            s = &row;
            break;
        }
    }
    if (s == nullptr) return "";
    return "the thermal start was drawn with " + std::string(s->name) + " " +
           number_text(drawn.*s->member) + ", the run has " + number_text(settings.*s->member) +
           ": it starts out of equilibrium (fibreprep --thermal-start takes the run's conditions)";
}

}  // namespace mc
