#include "mc/base/random.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <optional>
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

namespace detail {
GeneratorKind selected_kind = GeneratorKind::rand;
Xoshiro256 xoshiro_state = Xoshiro256::seeded(1);
}  // namespace detail

namespace {
GeneratorChoice selected_choice;
}  // namespace

const char* generator_name(GeneratorKind kind) {
    return kind == GeneratorKind::xoshiro256 ? "xoshiro256**" : "rand";
}

GeneratorKind parse_generator(std::string_view text, const std::string& what) {
    for (const GeneratorKind kind : {GeneratorKind::rand, GeneratorKind::xoshiro256}) {
        if (text == generator_name(kind)) return kind;
    }
    throw Error(what + ": expected rand or xoshiro256** but found " + quote(text));
}

GeneratorChoice resolve_generator(const std::optional<std::string>& option) {
    if (option) return {parse_generator(*option, "--generator"), "--generator"};
    const char* text = std::getenv("MC_GENERATOR");
    if (text != nullptr) return {parse_generator(text, "MC_GENERATOR"), "MC_GENERATOR"};
    return {};
}

const GeneratorChoice& selected_generator() {
    return selected_choice;
}

unsigned int seed_generator(unsigned int default_seed) {
    const unsigned int seed = resolve_seed(default_seed);
    seed_selected_generator(seed);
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

// While a cursor holds the state, rand runs on a decoy table of known
// content: a draw or reseed behind the cursor's back changes it.
std::atomic<bool> cursor_holds_state{false};
alignas(std::uint32_t) char decoy_table[sizeof(GeneratorState)];

constexpr GeneratorState kDecoyContent = [] {
    GeneratorState decoy{};
    decoy[0] = kTableType;  // rear index 0
    for (std::uint32_t k = 1; k <= kTableWords; ++k) decoy[k] = 0x9e3779b9u * k;
    return decoy;
}();

// The 31 words of a table read from word `front` on around the ring, and
// written back so.
void read_ring(const std::uint32_t* table, int front, std::uint32_t* out) {
    std::copy(table + front, table + kTableWords, out);
    std::copy(table, table + front, out + (kTableWords - front));
}

void write_ring(const std::uint32_t* in, int front, std::uint32_t* table) {
    std::copy(in, in + (kTableWords - front), table + front);
    std::copy(in + (kTableWords - front), in + kTableWords, table);
}

void refuse_while_a_cursor_holds_the_state(const char* what) {
    if (cursor_holds_state.load()) {
        throw Error(std::string(what) + ": a generator cursor holds the random generator's state");
    }
}

[[noreturn]] void drawn_behind_the_cursors_back() {
    std::fputs(
        "internal error: the random generator was drawn from or reseeded while a "
        "generator cursor held its state\n",
        stderr);
    std::abort();
}

GeneratorState save_xoshiro(const Xoshiro256& g) {
    GeneratorState state{};
    state[0] = kXoshiroStateTag;
    for (int k = 0; k < 4; ++k) {
        state[1 + 2 * k] = static_cast<std::uint32_t>(g.s[k]);
        state[2 + 2 * k] = static_cast<std::uint32_t>(g.s[k] >> 32);
    }
    return state;
}

// The xoshiro256** state saved in `state`, or nothing when it is not one.
std::optional<Xoshiro256> restored_xoshiro(const GeneratorState& state) {
    if (state[0] != kXoshiroStateTag) return std::nullopt;
    for (std::size_t k = 9; k < state.size(); ++k)
        if (state[k] != 0) return std::nullopt;
    Xoshiro256 g;
    for (int k = 0; k < 4; ++k)
        g.s[k] = state[1 + 2 * k] | static_cast<std::uint64_t>(state[2 + 2 * k]) << 32;
    if (g.s == decltype(g.s){}) return std::nullopt;
    return g;
}

}  // namespace

void select_generator(const GeneratorChoice& choice) {
    refuse_while_a_cursor_holds_the_state("select_generator");
    selected_choice = choice;
    detail::selected_kind = choice.kind;
    seed_selected_generator(1);
}

void seed_selected_generator(unsigned int seed) {
    if (detail::selected_kind == GeneratorKind::xoshiro256)
        detail::xoshiro_state = Xoshiro256::seeded(seed);
    else
        std::srand(seed);
}

GeneratorCursor::GeneratorCursor() : xoshiro_(detail::selected_kind == GeneratorKind::xoshiro256) {
    if (cursor_holds_state.exchange(true)) {
        throw Error("a generator cursor already holds the random generator's state");
    }
    if (xoshiro_) {
        own_ = taken_ = detail::xoshiro_state;
        next_ = front_ = 0;
        return;
    }
    std::memcpy(decoy_table, kDecoyContent.data(), sizeof kDecoyContent);
    // setstate records the position of the table in use and returns it.
    char* in_use = setstate(decoy_table);
    GeneratorState state{};
    std::memcpy(state.data(), in_use, sizeof state);
    if (state[0] % kTableTypes != kTableType) {
        setstate(in_use);
        cursor_holds_state = false;
        throw Error("the random generator does not run on its default table");
    }
    // The ring's word `front` holds the oldest of the last 31 sums, the
    // word before it the newest.
    const int rear = static_cast<int>(state[0] / kTableTypes);
    front_ = (rear + 3) % kWords;
    read_ring(state.data() + 1, front_, words_ + kBlock);
    next_ = kWords + kBlock;
}

void GeneratorCursor::refill() {
    std::memcpy(words_, words_ + kBlock, kWords * sizeof *words_);
    // s_n = s_(n-31) + s_(n-3): three interleaved chains of sums.
    std::uint32_t a = words_[kWords - 3], b = words_[kWords - 2], c = words_[kWords - 1];
    for (int n = 0; n < kBlock; n += 3) {
        a += words_[n];
        b += words_[n + 1];
        c += words_[n + 2];
        words_[kWords + n] = a;
        words_[kWords + n + 1] = b;
        words_[kWords + n + 2] = c;
    }
    next_ = kWords;
}

GeneratorCursor::~GeneratorCursor() {
    if (xoshiro_) {
        const bool untouched = detail::xoshiro_state == taken_;
        detail::xoshiro_state = own_;
        cursor_holds_state = false;
        if (!untouched) drawn_behind_the_cursors_back();
        return;
    }
    // After the sums drawn, rand's ring has moved on by their count (that
    // is next_, modulo 31): its front word holds the oldest of the last 31.
    const int front = (front_ + next_) % kWords;
    const int rear = (front + kWords - 3) % kWords;
    GeneratorState state{};
    state[0] = kTableType + kTableTypes * static_cast<std::uint32_t>(rear);
    write_ring(words_ + (next_ - kWords), front, state.data() + 1);
    char* table = restored_tables[next_restored];
    next_restored ^= 1;
    std::memcpy(table, state.data(), sizeof state);
    char* replaced = setstate(table);
    cursor_holds_state = false;
    if (replaced != decoy_table ||
        std::memcmp(decoy_table, kDecoyContent.data(), sizeof kDecoyContent) != 0) {
        drawn_behind_the_cursors_back();
    }
}

void discard_draws(int count) {
    // A cursor takes and gives back rand's table (some 30 rand calls' worth
    // of work); xoshiro256** has no lock to save.
    constexpr int kCursorFrom = 64;
    if (count < kCursorFrom || detail::selected_kind != GeneratorKind::rand) {
        for (int i = 0; i < count; ++i) draw_discard();
        return;
    }
    GeneratorCursor cursor;
    for (int i = 0; i < count; ++i) static_cast<void>(cursor.raw());
}

GeneratorState save_generator_state() {
    refuse_while_a_cursor_holds_the_state("save_generator_state");
    if (detail::selected_kind == GeneratorKind::xoshiro256)
        return save_xoshiro(detail::xoshiro_state);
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

bool is_saved_generator_state(const GeneratorState& state) {
    if (restored_xoshiro(state)) return true;
    // rand's: the position word and the 31 words of its table, not all zero
    // (a table of zeros draws nothing but zeros).
    if (state[0] % kTableTypes != kTableType || state[0] / kTableTypes >= kTableWords) return false;
    return std::any_of(state.begin() + 1, state.begin() + 1 + kTableWords,
                       [](std::uint32_t w) { return w != 0; });
}

void restore_generator_state(const GeneratorState& state) {
    refuse_while_a_cursor_holds_the_state("restore_generator_state");
    if (const std::optional<Xoshiro256> g = restored_xoshiro(state)) {
        detail::selected_kind = selected_choice.kind = GeneratorKind::xoshiro256;
        detail::xoshiro_state = *g;
        return;
    }
    if (!is_saved_generator_state(state)) {
        throw Error("not a saved state of the random generator");
    }
    char* table = restored_tables[next_restored];
    next_restored ^= 1;
    std::memcpy(table, state.data(), sizeof state);
    setstate(table);
    detail::selected_kind = selected_choice.kind = GeneratorKind::rand;
}

}  // namespace mc
