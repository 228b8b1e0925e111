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

/// Two independent standard normal numbers from two raw draws r1, r2 (in
/// this order), by the Box-Muller transform: u = (r + 0.5) / 2147483648 lies
/// strictly inside (0, 1), rho = sqrt(-2 ln u1), and the pair is (rho cos(2
/// pi u2), rho sin(2 pi u2)). The largest magnitude possible is about 6.7.
std::array<double, 2> draw_normal_pair();

}  // namespace mc
