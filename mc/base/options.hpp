// The programs' named options: each program declares its options in one
// table (name, value placeholder, help line, and how the value is taken into
// a typed target), and one parser reads them off the command line. Options
// come before the positional arguments (they are also accepted after them);
// "--" ends the options; "--name value" and "--name=value" are the same.
// --help, -h and --version are answered by read_command_line.
#pragma once

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "mc/base/errors.hpp"
#include "mc/base/parse.hpp"
#include "mc/base/program.hpp"

namespace mc {

/// One named option.
struct Option {
    std::string name;         ///< with its dashes: "--seed"
    std::string placeholder;  ///< the value in --help ("N"); empty for a flag
    std::string help;         ///< what it does, for --help
    /// Takes the value (empty for a flag). Throws mc::Error with a message that
    /// the parser prefixes with "<name>: ".
    std::function<void(const std::string&)> take;
};

/// The option table of a program.
class Options {
public:
    /// A flag: sets target to true.
    Options& flag(std::string name, std::string help, bool& target);

    /// An option with a value taken by `take` (see Option::take).
    Options& value(std::string name, std::string placeholder, std::string help,
                   std::function<void(const std::string&)> take);

    /// A text value.
    Options& text(std::string name, std::string placeholder, std::string help,
                  std::optional<std::string>& target);

    /// A number from `low` to `high` (inclusive) into target (an integer or a
    /// floating-point type, or an optional of one). Whole numbers only for an
    /// integer target; the whole value must parse (no trailing junk).
    template <class Target, class Number>
    Options& number(std::string name, std::string placeholder, std::string help, Target& target,
                    Number low, Number high);

    /// Takes the options out of `args` and returns the positional arguments in
    /// order. Throws mc::Error with one line naming the option for an unknown
    /// option, a missing or malformed value, or a value given to a flag.
    std::vector<std::string> parse(const std::vector<std::string>& args) const;

    /// The lines that --help prints for the options, one per option (empty
    /// without options).
    std::string help() const;

    const std::vector<Option>& list() const { return options_; }

private:
    const Option* find(const std::string& name) const;
    std::vector<Option> options_;
};

/// The text of a number in messages: whole numbers without decimals.
std::string number_text(double value);

template <class Target, class Number>
Options& Options::number(std::string name, std::string placeholder, std::string help,
                         Target& target, Number low, Number high) {
    return value(std::move(name), std::move(placeholder), std::move(help),
                 [&target, low, high](const std::string& text) {
                     if constexpr (std::is_integral_v<Number>) {
                         const auto v = parse_integer(text);
                         if (!v || *v < static_cast<long long>(low) ||
                             *v > static_cast<long long>(high))
                             throw Error("expected a whole number from " + std::to_string(low) +
                                         " to " + std::to_string(high) + " but found " +
                                         quote(text));
                         target = static_cast<Number>(*v);
                     } else {
                         const auto v = parse_double(text);
                         if (!v || *v < low || *v > high)
                             throw Error("expected a number from " + number_text(low) + " to " +
                                         number_text(high) + " but found " + quote(text));
                         target = static_cast<Number>(*v);
                     }
                 });
}

/// A command line read: either answered (--help or --version: the exit status)
/// or the positional arguments left after the options.
struct CommandLine {
    std::optional<int> answered;
    std::vector<std::string> positional;
};

/// Reads argv: answers --help, -h or --version wherever they stand among the
/// options (printing the usage, description and the options' help, or the
/// identity), otherwise takes the options and returns the positional
/// arguments. Records help.name as the running program. Throws mc::Error as
/// Options::parse does.
CommandLine read_command_line(int argc, char** argv, const ProgramHelp& help,
                              const Options& options);

}  // namespace mc
