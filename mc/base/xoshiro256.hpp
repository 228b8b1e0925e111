// xoshiro256** (Blackman and Vigna, "Scrambled linear pseudorandom number
// generators", ACM Trans. Math. Softw. 47, 36, 2021): 256 bits of state, a
// period of 2^256 - 1 and 64-bit outputs that pass the usual statistical
// test batteries; seeded, as its authors recommend, from SplitMix64
// (Steele, Lea and Flood, "Fast splittable pseudorandom number generators",
// OOPSLA 2014). The opt-in alternative to the C library's rand.
#pragma once

#include <array>
#include <cstdint>

namespace mc {

/// SplitMix64: the output after advancing `state` by the golden-ratio
/// increment 0x9e3779b97f4a7c15.
inline std::uint64_t splitmix64(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
}

struct Xoshiro256 {
    /// The state; never all zero.
    std::array<std::uint64_t, 4> s{};

    /// The state of seed `seed`: the first four outputs of SplitMix64
    /// started at the seed (never all zero).
    static Xoshiro256 seeded(std::uint64_t seed) {
        Xoshiro256 g;
        for (std::uint64_t& word : g.s) word = splitmix64(seed);
        return g;
    }

    /// The next 64-bit output.
    std::uint64_t next() {
        const std::uint64_t result = rotl(s[1] * 5, 7) * 9;
        const std::uint64_t t = s[1] << 17;
        s[2] ^= s[0];
        s[3] ^= s[1];
        s[1] ^= s[2];
        s[0] ^= s[3];
        s[2] ^= t;
        s[3] = rotl(s[3], 45);
        return result;
    }

    bool operator==(const Xoshiro256&) const = default;

  private:
    static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
};

}  // namespace mc
