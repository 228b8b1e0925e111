/*
 * Parses a command line against a list of registered options and writes the help text from the
 * same list. Each option stores a callback; those made by flag and text hold a reference to their
 * target, which must still exist when parse runs. read_command_line first looks for a standard
 * option such as --help, and only when it finds none does parse run the callbacks and return the
 * positional arguments. An empty placeholder marks an option that takes no value.
 */
#include "mc/base/options.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace mc {

namespace {

// An argument that names an option: "--name", "--name=value" or a single
// dash and a letter ("-h"); "-", "--" and negative numbers are not.
bool names_option(const std::string& argument) {
    if (argument.size() < 2 || argument[0] != '-' || argument == "--") return false;
    // A digit or a point after the dash means a number: -3 and -.5 are positional, while -inf is
    // looked up as an option.
    const char second = argument[1];
    return !(second >= '0' && second <= '9') && second != '.';
}

}  // namespace

Options& Options::flag(std::string name, std::string help, bool& target) {
    // The callback can only switch the target on, so the value it had before parsing is the
    // default.
    options_.push_back({std::move(name), "", std::move(help),
                        [&target](const std::string&) { target = true; }});
    return *this;
}

Options& Options::value(std::string name, std::string placeholder, std::string help,
                        std::function<void(const std::string&)> take) {
    options_.push_back({std::move(name), std::move(placeholder), std::move(help), std::move(take)});
    return *this;
}

Options& Options::text(std::string name, std::string placeholder, std::string help,
                       std::optional<std::string>& target) {
    return value(std::move(name), std::move(placeholder), std::move(help),
                 [&target](const std::string& v) { target = v; });
}

const Option* Options::find(const std::string& name) const {
    // The first match wins: a second option registered under the same name is never reached.
    for (const Option& o : options_)
        if (o.name == name) return &o;
    return nullptr;
}

// Callbacks run as their arguments are met. A text option given twice keeps the last value, and
// options ahead of a faulty one have already taken effect when the error is thrown.
std::vector<std::string> Options::parse(const std::vector<std::string>& args) const {
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--") {
            positional.insert(positional.end(), args.begin() + static_cast<long>(i) + 1,
                              args.end());
            break;
        }
        if (!names_option(a)) {
            positional.push_back(a);
            continue;
        }
        // The option and its value: after "=" or in the next argument.
        const std::size_t equals = a.find('=');
        // Only the first "=" splits, so --data=a=b gives the value a=b. Without one, substr takes
        // the whole argument.
        const std::string name = a.substr(0, equals);
        const Option* o = find(name);
        if (o == nullptr)
            throw Error(name + ": unknown option (" +
                        (options_.empty() ? std::string("this program takes none")
                                          : "--help lists the options") +
                        ")");
        std::string value;
        if (o->placeholder.empty()) {
            if (equals != std::string::npos) throw Error(name + ": takes no value");
        } else if (equals != std::string::npos) {
            value = a.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            // The next argument is taken whatever it looks like, so a value may begin with a dash.
            // read_command_line skips values by the same rule, and the two must stay in step.
            value = args[++i];
        } else {
            throw Error(name + ": expected " + o->placeholder + " after it");
        }
        try {
            o->take(value);
        } catch (const Error& e) {
            // An InputError is caught too and leaves as a plain Error; its file and line survive
            // only in the message. Exceptions of other types pass through unchanged.
            throw Error(name + ": " + e.what());
        }
    }
    return positional;
}

std::string Options::help() const {
    // Names and placeholders in one column, the help beside them.
    std::size_t width = 0;
    for (const Option& o : options_)
        width = std::max(width, o.name.size() + (o.placeholder.empty() ? 0 : o.placeholder.size() + 1));
    // The help wrapped at 79 columns, continued under itself.
    const std::size_t indent = width + 4;
    std::string text;
    for (const Option& o : options_) {
        std::string line = o.name + (o.placeholder.empty() ? "" : " " + o.placeholder);
        // Padding to the common width lines up the help: with a width of 10 the first word starts
        // after 14 characters, which is also where continued lines start.
        line.resize(width, ' ');
        line = "  " + line + " ";
        std::size_t start = 0;
        while (start < o.help.size()) {
            std::size_t end = o.help.find(' ', start);
            if (end == std::string::npos) end = o.help.size();
            const std::string word = o.help.substr(start, end - start);
            // The first test holds only once the line has a word of help, so a word too long for
            // 79 columns is still placed and no line is left empty.
            if (line.size() > indent && line.size() + 1 + word.size() > 79) {
                text += line + "\n";
                line = std::string(indent - 1, ' ');
            }
            line += " " + word;
            start = end + 1;
        }
        text += line + "\n";
    }
    return text;
}

std::string number_text(double value) {
    // Whole numbers are printed in full, 1000000 rather than the 1e+06 of %g; the bound keeps the
    // conversion within long long. Other values get six significant digits, so 1234.5678 becomes
    // 1234.57.
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        return std::to_string(static_cast<long long>(value));
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

CommandLine read_command_line(int argc, char** argv, const ProgramHelp& help,
                              const Options& options) {
    name_running_program(help.name);
    const std::vector<std::string> args(argv + 1, argv + argc);
    // --help or --version among the options answers at once, unless it is the
    // value of the option before it.
    for (std::size_t i = 0; i < args.size() && args[i] != "--"; ++i) {
        // This comes before any parsing, so --help is answered even beside an unknown option.
        if (is_standard_option(args[i])) {
            CommandLine answered;
            answered.answered = answer_standard(args[i], help, options.help());
            return answered;
        }
        for (const Option& o : options.list()) {
            // Only the separate form matches: in "--data --help" the second word is skipped as a
            // value, while "--data=x" carries its own and nothing is skipped.
            if (args[i] == o.name && !o.placeholder.empty()) {
                ++i;  // its value
                break;
            }
        }
    }
    return {std::nullopt, options.parse(args)};
}

}  // namespace mc
