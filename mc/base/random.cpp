#include "mc/base/random.hpp"

#include <cmath>
#include <cstring>
#include <string>

#include "mc/base/errors.hpp"
#include "mc/base/parse.hpp"

namespace mc {

unsigned int parse_seed(std::string_view text, const std::string& what) {
    const auto value = parse_integer(text);
    if (!value || *value < 0 || *value > 4294967295LL) {
        throw Error(what + ": expected a decimal integer from 0 to 4294967295 but found " +
                    quote(text));
    }
    return static_cast<unsigned int>(*value);
}

unsigned int resolve_seed(unsigned int default_seed) {
    const char* text = std::getenv("MC_SEED");
    if (text == nullptr) return default_seed;
    return parse_seed(text, "MC_SEED");
}

unsigned int seed_generator(unsigned int default_seed) {
    const unsigned int seed = resolve_seed(default_seed);
    std::srand(seed);
    return seed;
}

// rand keeps its table behind a position word that setstate and initstate
// bring up to date for the state they leave: switching to another table and
// back makes the table and its position readable without advancing it.
namespace {

constexpr std::uint32_t kTableType = 3;   // the default table: 31 words, separation 3
constexpr std::uint32_t kTableTypes = 5;  // the position word is type + 5 x rear index
constexpr std::uint32_t kTableWords = 31;

// Two tables for restored states, used in turn so that the one restored
// into is never the table in use.
alignas(std::uint32_t) char restored_tables[2][sizeof(GeneratorState)];
int next_restored = 0;

}  // namespace

GeneratorState save_generator_state() {
    alignas(std::uint32_t) static char probe[sizeof(GeneratorState)];
    // initstate records the position of the table in use and returns it;
    // setstate then switches back to it at that very position.
    char* in_use = initstate(1, probe, sizeof probe);
    GeneratorState state{};
    std::memcpy(state.data(), in_use, sizeof state);
    setstate(in_use);
    if (state[0] % kTableTypes != kTableType) {
        throw Error("the random generator does not run on its default table");
    }
    return state;
}

void restore_generator_state(const GeneratorState& state) {
    if (state[0] % kTableTypes != kTableType || state[0] / kTableTypes >= kTableWords) {
        throw Error("not a saved state of the random generator");
    }
    char* table = restored_tables[next_restored];
    next_restored ^= 1;
    std::memcpy(table, state.data(), sizeof state);
    setstate(table);
}

std::array<double, 2> draw_normal_pair() {
    const double u1 = (draw_raw() + 0.5) / 2147483648.0;
    const double u2 = (draw_raw() + 0.5) / 2147483648.0;
    const double rho = std::sqrt(-2.0 * std::log(u1));
    const double angle = 2.0 * 3.141592653589793 * u2;
    return {rho * std::cos(angle), rho * std::sin(angle)};
}

}  // namespace mc
