// The run's one pseudo-random generator: the C library's rand, seeded once
// per process. Every draw of the model goes through this module, so the order
// of draws can be read off the code.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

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

/// Seeds the generator with resolve_seed(default_seed) and returns the seed.
unsigned int seed_generator(unsigned int default_seed);

/// The generator's whole state: the additive feedback table behind rand (31
/// words) after the word that records its position. A state saved in one
/// process and restored in another continues the same stream.
using GeneratorState = std::array<std::uint32_t, 32>;

/// The state as it stands; the stream is not advanced.
GeneratorState save_generator_state();

/// Makes the next draws those that followed when `state` was saved. Throws
/// mc::Error when the state is not one that save_generator_state gives.
void restore_generator_state(const GeneratorState& state);

/// A raw draw in [0, 2147483647].
inline int draw_raw() { return std::rand(); }

/// A uniform number in [0, 1]: a raw draw divided by 2147483647, so both 0
/// and 1 are possible.
inline double draw_uniform() { return std::rand() / 2147483647.0; }

/// A draw that the model makes and does not use; it advances the stream.
inline void draw_discard() { static_cast<void>(std::rand()); }

/// Draws from the process-wide generator without a call and a lock per
/// number: it takes the generator's state when made, gives exactly the raw
/// draws that rand would give in its place, and puts the state back,
/// advanced by exactly the draws it made, when it ends. So the stream is the
/// same one whether drawn through a cursor or through rand.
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

    /// The next raw draw in [0, 2147483647], as rand would give it.
    std::uint32_t raw() {
        if (next_ == kWords + kBlock) refill();
        return words_[next_++] >> 1;
    }

    /// As draw_uniform: the next raw draw divided by 2147483647.
    double uniform() { return raw() / 2147483647.0; }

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
};

}  // namespace mc
