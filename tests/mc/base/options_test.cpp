// The shared option parser: typed values with range checks, flags, "--",
// options among the positional arguments, and one-line errors that name the
// option.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "mc/base/errors.hpp"
#include "mc/base/options.hpp"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The initial values double as the defaults, since the parser writes to a field when its option is
// given. The optionals tell "not given" apart from a number or text that was.
struct Settings {
    bool thermal = false;
    int moves = 100;
    std::optional<double> salt;
    std::optional<std::string> data;
};

// The table holds on to the fields of s, so s must outlive the returned Options. The two numbers
// after a field are its range, and the order of the calls is the order in which help() lists the
// options.
mc::Options options_of(Settings& s) {
    mc::Options o;
    o.flag("--thermal-start", "thermal start", s.thermal)
        .number("--moves", "N", "moves", s.moves, 0, 1000)
        .number("--salt", "M", "salt (molar)", s.salt, 0.001, 5.0)
        .text("--data", "DIR", "data directory", s.data);
    return o;
}

TEST(Options, TakesValuesInBothFormsAndLeavesThePositionalArgumentsInOrder) {
    Settings s;
    // "--salt" takes the next word and "--moves=7" carries its value with it. "--" ends the
    // options and is dropped itself, so the "--data" after it is an ordinary word and s.data stays
    // empty.
    const auto positional = options_of(s).parse(
        {"--salt", "0.05", "a", "--moves=7", "--thermal-start", "b", "--", "--data", "-"});
    EXPECT_THAT(positional, ElementsAre("a", "b", "--data", "-"));
    EXPECT_TRUE(s.thermal);
    EXPECT_EQ(s.moves, 7);
    EXPECT_EQ(s.salt, 0.05);
    EXPECT_FALSE(s.data.has_value());
}

TEST(Options, DefaultsStayWhenAnOptionIsNotGivenAndNegativeNumbersArePositional) {
    Settings s;
    // A dash before a digit or a point makes a number, and a lone dash is a word; "-x" in the next
    // test is refused as an unknown option instead.
    EXPECT_THAT(options_of(s).parse({"-5", "-.5", "-"}), ElementsAre("-5", "-.5", "-"));
    EXPECT_FALSE(s.thermal);
    EXPECT_EQ(s.moves, 100);
    EXPECT_FALSE(s.salt.has_value());
}

TEST(Options, BadOptionsStopWithOneLineNamingTheOption) {
    // The word after an option that wants a value is taken as that value even with a leading dash:
    // "--moves -1" fails on the range, not as an unknown option. "1e3" is refused although it
    // equals 1000.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--force", "2"}, "--force: unknown option (--help lists the options)"},
        {{"-x"}, "-x: unknown option"},
        {{"--moves"}, "--moves: expected N after it"},
        {{"--moves", "1e3"}, "--moves: expected a whole number from 0 to 1000 but found '1e3'"},
        {{"--moves=1001"}, "--moves: expected a whole number from 0 to 1000 but found '1001'"},
        {{"--moves", "-1"}, "--moves: expected a whole number from 0 to 1000"},
        {{"--salt", "0"}, "--salt: expected a number from 0.001 to 5 but found '0'"},
        {{"--salt", "0.1x"}, "--salt: expected a number from 0.001 to 5 but found '0.1x'"},
        {{"--salt", "nan"}, "--salt: expected a number"},
        {{"--thermal-start=yes"}, "--thermal-start: takes no value"},
    };
    for (const auto& c : cases) {
        Settings s;
        try {
            options_of(s).parse(c.args);
            ADD_FAILURE() << c.args[0] << ": accepted";
        } catch (const mc::Error& e) {
            // Matching a part lets the table above leave off the end of a message.
            EXPECT_THAT(e.what(), HasSubstr(c.message));
            EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
        }
    }
}

TEST(Options, ACommandLineEndingInAnOptionThatWantsAValueIsRefused) {
    // --moves has further options after it in the table: the scan for
    // --help must not read beyond the last argument.
    const mc::ProgramHelp help{"prog", "usage: prog", ""};
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--moves"},
                                                 {"--thermal-start", "--salt"},
                                                 {"a", "--data"}}) {
        Settings s;
        std::vector<std::string> words{"prog"};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // The pointers lead into words, which must not grow or move from here on. No null pointer
        // is added after the last one, so argc alone marks the end.
        for (std::string& w : words) argv.push_back(w.data());
        try {
            mc::read_command_line(static_cast<int>(argv.size()), argv.data(), help, options_of(s));
            ADD_FAILURE() << args.back() << ": accepted";
        } catch (const mc::Error& e) {
            EXPECT_THAT(e.what(), HasSubstr(args.back() + ": expected "));
        }
    }
}

TEST(Options, HelpListsEveryOptionWithItsPlaceholderAndHelpInOneColumn) {
    Settings s;
    // The longest left part, "--thermal-start" with 15 characters, sets the column: "--moves N"
    // has 9 and is padded by 6, then both get the gap of two spaces.
    EXPECT_EQ(options_of(s).help(),
              "  --thermal-start  thermal start\n"
              "  --moves N        moves\n"
              "  --salt M         salt (molar)\n"
              "  --data DIR       data directory\n");
    EXPECT_EQ(mc::Options().help(), "");
}

}  // namespace
