// Typed fields of the JSON files a run keeps (run.json, the checkpoint):
// every value is read through one of these, so that a file with a wrong
// type or a missing key stops with one line naming the file and the key,
// never with the JSON library's own message.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace mc {

/// Throws mc::Error "<file>: <key>: expected <expected> but found <value>"
/// (the value shown as JSON, shortened).
[[noreturn]] void wrong_field(const std::string& file, const std::string& key,
                              const std::string& expected, const nlohmann::json& found);

/// The member `key` of `object` (which must be a JSON object). Throws
/// mc::Error "<file>: <key>: missing" when it is absent, and "<file>:
/// expected a JSON object but found ..." when `object` is none.
const nlohmann::json& required_field(const nlohmann::json& object, const std::string& key,
                                     const std::string& file);

/// The kinds of value a field may hold.
enum class FieldKind { string, whole_number, number, boolean, array, object };

/// Throws wrong_field unless the member `key` of `object`, when present, is
/// of `kind` (or, with `nullable`, null). Absent members pass.
void check_field_kind(const nlohmann::json& object, const std::string& key, FieldKind kind,
                      const std::string& file, bool nullable = false);

/// The string `key` of `object`; throws as required_field and wrong_field.
std::string string_field(const nlohmann::json& object, const std::string& key,
                         const std::string& file);

/// The whole number `key` of `object`, within [low, high]; throws as
/// required_field, and wrong_field for anything else ("a whole number from
/// <low> to <high>", or "of <low> or more" when `high` is the largest).
std::int64_t whole_field(const nlohmann::json& object, const std::string& key,
                         const std::string& file, std::int64_t low, std::int64_t high);

/// The finite number `key` of `object`.
double number_field(const nlohmann::json& object, const std::string& key, const std::string& file);

/// The boolean `key` of `object`.
bool bool_field(const nlohmann::json& object, const std::string& key, const std::string& file);

/// The array of finite numbers `key` of `object`.
std::vector<double> numbers_field(const nlohmann::json& object, const std::string& key,
                                  const std::string& file);

/// The array of 32-bit unsigned words `key` of `object`.
std::vector<std::uint32_t> words_field(const nlohmann::json& object, const std::string& key,
                                       const std::string& file);

}  // namespace mc
