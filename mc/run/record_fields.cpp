/*
 * Reads typed values out of JSON records and turns a mismatch into an error that names the file
 * and the key. A reader first finds the member through required_field, then tests its kind or
 * range, and only then converts it, so the conversion meets a type it can take. Arrays are checked
 * element by element, with the index in the error. check_field_kind stands apart: it lets an
 * absent member pass and hands back no value.
 */
#include "mc/run/record_fields.hpp"

#include <cmath>
#include <limits>

#include "mc/base/errors.hpp"
#include "mc/base/parse.hpp"

namespace mc {

namespace {

const char* kind_text(FieldKind kind) {
    switch (kind) {
        case FieldKind::string:
            return "a string";
        case FieldKind::whole_number:
            return "a whole number";
        case FieldKind::number:
            return "a number";
        case FieldKind::boolean:
            return "true or false";
        case FieldKind::array:
            return "an array";
        case FieldKind::object:
            return "a JSON object";
    }
    // Each named kind returns above; this serves a value outside the enumerators.
    return "a value";
}

bool is_kind(const nlohmann::json& value, FieldKind kind) {
    switch (kind) {
        case FieldKind::string:
            return value.is_string();
        case FieldKind::whole_number:
            // True for signed and unsigned integers alike, but false for 3.0, which the library
            // holds as a floating-point number.
            return value.is_number_integer();
        case FieldKind::number:
            // Integers count as numbers too, so 7 passes; the finite test turns away an infinity
            // or NaN, which a JSON value built in memory can hold.
            return value.is_number() && std::isfinite(value.get<double>());
        case FieldKind::boolean:
            return value.is_boolean();
        case FieldKind::array:
            return value.is_array();
        case FieldKind::object:
            return value.is_object();
    }
    return false;
}

// The value of a field of a kind, or wrong_field.
const nlohmann::json& typed(const nlohmann::json& object, const std::string& key, FieldKind kind,
                            const std::string& file) {
    // The reference points into `object`, so it is valid only as long as that object lives
    // unchanged.
    const nlohmann::json& value = required_field(object, key, file);
    if (!is_kind(value, kind)) wrong_field(file, key, kind_text(kind), value);
    return value;
}

// A whole number within [low, high], or wrong_field.
std::int64_t whole_value(const nlohmann::json& value, const std::string& key,
                         const std::string& file, std::int64_t low, std::int64_t high) {
    // Called only on a failure, so a good value costs no string building; the largest 64-bit
    // `high` stands for no upper limit and is worded that way.
    const auto range = [&] {
        return high == std::numeric_limits<std::int64_t>::max()
                   ? "a whole number of " + std::to_string(low) + " or more"
                   : "a whole number from " + std::to_string(low) + " to " + std::to_string(high);
    };
    // The parser stores non-negative integers as unsigned. They are compared as such first,
    // because 2^63 or more does not fit the signed type.
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        // The order matters: a negative `high` would become a huge number in the unsigned
        // comparison, and only a value no larger than `high` is sure to fit the signed cast. With
        // a range of 1 to 10, 0 passes the first two tests and fails the third, while 11 fails the
        // second.
        if (high < 0 || u > static_cast<std::uint64_t>(high) ||
            static_cast<std::int64_t>(u) < low) {
            wrong_field(file, key, range(), value);
        }
        return static_cast<std::int64_t>(u);
    }
    // What is left is a signed integer or no whole number at all; 2.0 and "2" are both refused
    // here.
    if (!value.is_number_integer()) wrong_field(file, key, range(), value);
    const auto v = value.get<std::int64_t>();
    if (v < low || v > high) wrong_field(file, key, range(), value);
    return v;
}

}  // namespace

void wrong_field(const std::string& file, const std::string& key, const std::string& expected,
                 const nlohmann::json& found) {
    throw Error(file + ": " + key + ": expected " + expected + " but found " + quote(found.dump()));
}

const nlohmann::json& required_field(const nlohmann::json& object, const std::string& key,
                                     const std::string& file) {
    // On a value that is not an object, find would return end() and the error would wrongly speak
    // of a missing key.
    if (!object.is_object()) {
        throw Error(file + ": expected a JSON object but found " + quote(object.dump()));
    }
    const auto it = object.find(key);
    if (it == object.end()) throw Error(file + ": " + key + ": missing");
    return *it;
}

void check_field_kind(const nlohmann::json& object, const std::string& key, FieldKind kind,
                      const std::string& file, bool nullable) {
    if (!object.is_object()) {
        throw Error(file + ": expected a JSON object but found " + quote(object.dump()));
    }
    const auto it = object.find(key);
    // Null passes only with `nullable`, since no kind accepts it; without that flag a null member
    // is an error, while an absent one is not.
    if (it == object.end() || (nullable && it->is_null()) || is_kind(*it, kind)) return;
    wrong_field(file, key, std::string(kind_text(kind)) + (nullable ? " or null" : ""), *it);
}

std::string string_field(const nlohmann::json& object, const std::string& key,
                         const std::string& file) {
    return typed(object, key, FieldKind::string, file).get<std::string>();
}

std::int64_t whole_field(const nlohmann::json& object, const std::string& key,
                         const std::string& file, std::int64_t low, std::int64_t high) {
    return whole_value(required_field(object, key, file), key, file, low, high);
}

double number_field(const nlohmann::json& object, const std::string& key, const std::string& file) {
    return typed(object, key, FieldKind::number, file).get<double>();
}

bool bool_field(const nlohmann::json& object, const std::string& key, const std::string& file) {
    return typed(object, key, FieldKind::boolean, file).get<bool>();
}

std::vector<double> numbers_field(const nlohmann::json& object, const std::string& key,
                                  const std::string& file) {
    // An empty array passes and gives an empty vector.
    const nlohmann::json& array = typed(object, key, FieldKind::array, file);
    std::vector<double> out;
    out.reserve(array.size());
    for (std::size_t i = 0; i < array.size(); ++i) {
        if (!is_kind(array[i], FieldKind::number)) {
            // The index joins the key, so a bad third element of `x` is reported as x[2].
            wrong_field(file, key + "[" + std::to_string(i) + "]", "a finite number", array[i]);
        }
        out.push_back(array[i].get<double>());
    }
    return out;
}

std::vector<std::uint32_t> words_field(const nlohmann::json& object, const std::string& key,
                                       const std::string& file) {
    const nlohmann::json& array = typed(object, key, FieldKind::array, file);
    std::vector<std::uint32_t> out;
    out.reserve(array.size());
    for (std::size_t i = 0; i < array.size(); ++i) {
        // The upper limit is the largest 32-bit word, so the cast loses nothing: 4294967295 is
        // kept and 4294967296 is refused.
        out.push_back(static_cast<std::uint32_t>(
            whole_value(array[i], key + "[" + std::to_string(i) + "]", file, 0, 0xffffffffLL)));
    }
    return out;
}

}  // namespace mc
