// The run's one pseudo-random generator, seeded once per process: the C
// library's rand by default, or xoshiro256** when a run asks for it
// (--generator, MC_GENERATOR). Every draw of the model goes through this
// module, so the order of draws can be read off the code, and the same
// draws are made in the same order whichever generator serves them.
//
// The draws of the two generators:
//   rand          a raw draw is rand() in [0, 2147483647]; a uniform number
//                 is a raw draw divided by 2147483647, so 0 and 1 are both
//                 possible (the model's own definition).
//   xoshiro256**  every draw takes one 64-bit output x: a raw draw is its
//                 upper 31 bits (x >> 33, in [0, 2147483647] like rand's); a
//                 uniform number is its upper 53 bits times 2^-53, a double
//                 in [0, 1) on the grid of 2^-53: 1 never occurs, 0 with
//                 probability 2^-53. Nothing takes the logarithm of a
//                 uniform number (the normal draws take it of (raw + 1)
//                 2^-31, in (0, 1]).
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "mc/base/xoshiro256.hpp"

namespace mc {

static_assert(RAND_MAX == 2147483647, "the model scales draws by 2147483647 (glibc's RAND_MAX)");

/// A seed given as text: a decimal integer from 0 to 4294967295. Throws
/// mc::Error "<what>: expected a decimal integer from 0 to 4294967295 but
/// found '<text>'" otherwise.
unsigned int parse_seed(std::string_view text, const std::string& what);

/// The seed a program uses: MC_SEED from the environment when it is set (a
/// decimal integer from 0 to 4294967295), else `default_seed`. Throws
/// mc::Error naming MC_SEED when its value is not such an integer.
unsigned int resolve_seed(unsigned int default_seed);

/// The generators a run can draw from.
enum class GeneratorKind {
    rand,        ///< the C library's rand: the default
    xoshiro256,  ///< xoshiro256** (mc/base/xoshiro256.hpp)
};

/// "rand" or "xoshiro256**": the names that --generator and MC_GENERATOR take
/// and run.json records.
const char* generator_name(GeneratorKind kind);

/// The generator of a run and what chose it.
struct GeneratorChoice {
    GeneratorKind kind = GeneratorKind::rand;
    std::string source = "default";  ///< "--generator", "MC_GENERATOR" or "default"
};

/// The help line of the programs' --generator option.
inline constexpr const char* kGeneratorOptionHelp =
    "the pseudo-random generator: rand (the default: the C library's) or xoshiro256** "
    "(default: MC_GENERATOR, else rand)";

/// The generator named `text`. Throws mc::Error "<what>: expected rand or
/// xoshiro256** but found '<text>'" for any other text.
GeneratorKind parse_generator(std::string_view text, const std::string& what);

/// A program's generator: `option` (its --generator) when given, else
/// MC_GENERATOR when set, else rand. Throws as parse_generator, naming
/// --generator or MC_GENERATOR.
GeneratorChoice resolve_generator(const std::optional<std::string>& option = std::nullopt);

/// Makes `choice` the process-wide generator, in the state of seed 1 (the
/// state rand has before its first srand). Throws mc::Error while a
/// generator cursor holds the state.
void select_generator(const GeneratorChoice& choice);

/// The process-wide generator and what chose it (rand, "default", until a
/// program selects one).
const GeneratorChoice& selected_generator();

/// Seeds the selected generator with `seed`: srand(seed) for rand,
/// Xoshiro256::seeded(seed) for xoshiro256**.
void seed_selected_generator(unsigned int seed);

/// Seeds the selected generator with resolve_seed(default_seed) and returns
/// the seed.
unsigned int seed_generator(unsigned int default_seed);

/// The generator's whole state. For rand: the additive feedback table behind
/// it (31 words) after the word that records its position. For xoshiro256**:
/// the word kXoshiroStateTag, then the four 64-bit words of its state, low
/// half first, then zeros. A state saved in one process and restored in
/// another continues the same stream of the same generator.
using GeneratorState = std::array<std::uint32_t, 32>;

/// The first word of a saved xoshiro256** state ("xosh"); never the first
/// word of a saved rand state.
inline constexpr std::uint32_t kXoshiroStateTag = 0x786f7368u;

/// The state of the selected generator as it stands; the stream is not
/// advanced.
GeneratorState save_generator_state();

/// Whether `state` is one that save_generator_state can give (of either
/// generator): what restore_generator_state takes.
bool is_saved_generator_state(const GeneratorState& state);

/// Makes the next draws those that followed when `state` was saved, from the
/// generator that saved it (which becomes the selected one; what chose it
/// stays as it was). Throws mc::Error when the state is not one that
/// save_generator_state gives.
void restore_generator_state(const GeneratorState& state);

namespace detail {
// The selected generator and the state of xoshiro256**; only the draws
// below and random.cpp touch them.
extern GeneratorKind selected_kind;
extern Xoshiro256 xoshiro_state;

inline std::uint32_t raw_of(std::uint64_t x) {
    return static_cast<std::uint32_t>(x >> 33);
}
inline double uniform_of(std::uint64_t x) {
    return static_cast<double>(x >> 11) * 0x1p-53;
}
}  // namespace detail

/// A raw draw in [0, 2147483647].
inline int draw_raw() {
    if (detail::selected_kind == GeneratorKind::rand) [[likely]]
        return std::rand();
    return static_cast<int>(detail::raw_of(detail::xoshiro_state.next()));
}

/// A uniform number: for rand a raw draw divided by 2147483647, in [0, 1]
/// with both ends possible; for xoshiro256** a 53-bit double in [0, 1).
inline double draw_uniform() {
    if (detail::selected_kind == GeneratorKind::rand) [[likely]]
        return std::rand() / 2147483647.0;
    return detail::uniform_of(detail::xoshiro_state.next());
}

/// A draw that the model makes and does not use; it advances the stream.
inline void draw_discard() {
    if (detail::selected_kind == GeneratorKind::rand) [[likely]]
        static_cast<void>(std::rand());
    else
        static_cast<void>(detail::xoshiro_state.next());
}

/// `count` draws that the model makes and does not use: the stream where
/// `count` calls of draw_discard leave it, through a GeneratorCursor when
/// there are enough of them to pay for one (nothing else may draw meanwhile,
/// as for a cursor).
void discard_draws(int count);

/// Draws from the process-wide generator without a call and a lock per
/// number: it takes the generator's state when made, gives exactly the draws
/// that draw_raw and draw_uniform would give in its place, and puts the
/// state back, advanced by exactly the draws it made, when it ends. So the
/// stream is the same one whether drawn through a cursor or not.
///
/// While a cursor lives it owns the stream: nothing else may draw or reseed
/// (rand, srand, draw_raw, draw_uniform, draw_discard, another cursor), or
/// the stream would fork. The misuse is caught: a second cursor at once, and
/// save_generator_state or restore_generator_state while a cursor lives,
/// throw mc::Error; a draw or reseed behind the cursor's back is found when
/// the cursor ends and stops the program with a message on standard error.
/// Keep a cursor's life short and local, with nothing but its own draws in
/// it.
class GeneratorCursor {
public:
    GeneratorCursor();
    ~GeneratorCursor();
    GeneratorCursor(const GeneratorCursor&) = delete;
    GeneratorCursor& operator=(const GeneratorCursor&) = delete;

    /// The next raw draw in [0, 2147483647], as draw_raw would give it.
    std::uint32_t raw() {
        if (xoshiro_) [[unlikely]]
            return detail::raw_of(own_.next());
        if (next_ == kWords + kBlock) refill();
        return words_[next_++] >> 1;
    }

    /// The next uniform number, as draw_uniform would give it.
    double uniform() {
        if (xoshiro_) [[unlikely]]
            return detail::uniform_of(own_.next());
        return raw() / 2147483647.0;
    }

private:
    // rand's additive feedback: each sum s_n = s_(n-31) + s_(n-3) (mod
    // 2^32), and the draw is its upper 31 bits. The cursor works out sums a
    // block at a time; a multiple of 31 keeps the block's start at the same
    // place of rand's ring of 31 words.
    static constexpr int kWords = 31;
    static constexpr int kBlock = 3 * kWords;
    void refill();

    /// The 31 sums before the block, then the block: words_[next_ - 31 ..
    /// next_) are the last 31 sums drawn.
    std::uint32_t words_[kWords + kBlock];
    int next_;
    int front_;  ///< where rand's ring stored the first sum of this cursor

    /// xoshiro256**: the state drawn on, and the one taken (to find draws
    /// made behind the cursor's back).
    bool xoshiro_;
    Xoshiro256 own_, taken_;
};

}  // namespace mc
