#include "mc/run/xtc_coordinates.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "mc/run/xtc_frames.hpp"

namespace mc {

namespace {

// The sizes of the small differences: about 2^(i/3) from index 9 on, the
// table of the format.
constexpr int kMagicInts[] = {
    0,        0,        0,       0,       0,       0,       0,       0,       0,       8,
    10,       12,       16,      20,      25,      32,      40,      50,      64,      80,
    101,      128,      161,     203,     256,     322,     406,     512,     645,     812,
    1024,     1290,     1625,    2048,    2580,    3250,    4096,    5060,    6501,    8192,
    10321,    13003,    16384,   20642,   26007,   32768,   41285,   52015,   65536,   82570,
    104031,   131072,   165140,  208063,  262144,  330280,  416127,  524287,  660561,  832255,
    1048576,  1321122,  1664510, 2097152, 2642245, 3329021, 4194304, 5284491, 6658042, 8388607,
    10568983, 13316085, 16777216};
constexpr int kFirstIndex = 9;
constexpr int kLastIndex = static_cast<int>(std::size(kMagicInts)) - 1;

std::int32_t xdr_int(std::span<const unsigned char> b, std::size_t at) {
    return static_cast<std::int32_t>((std::uint32_t{b[at]} << 24) |
                                     (std::uint32_t{b[at + 1]} << 16) |
                                     (std::uint32_t{b[at + 2]} << 8) | std::uint32_t{b[at + 3]});
}

float xdr_float(std::span<const unsigned char> b, std::size_t at) {
    const auto word = static_cast<std::uint32_t>(xdr_int(b, at));
    float f;
    std::memcpy(&f, &word, sizeof f);
    return f;
}

// Bits of a byte stream, most significant first, never read beyond its end.
class BitReader {
  public:
    explicit BitReader(std::span<const unsigned char> bytes) : bytes_(bytes) {}

    bool bits(int count, std::uint64_t& value) {
        value = 0;
        if (count < 0 || count > 64 ||
            position_ + static_cast<std::uint64_t>(count) > 8 * bytes_.size()) {
            return false;
        }
        // What is left of the current byte, then whole bytes, then the
        // first bits of the last.
        while (count > 0) {
            const int used = static_cast<int>(position_ % 8);
            const int take = std::min(count, 8 - used);
            const unsigned byte = bytes_[position_ / 8];
            value = value << take | ((byte >> (8 - used - take)) & ((1u << take) - 1u));
            position_ += static_cast<std::uint64_t>(take);
            count -= take;
        }
        return true;
    }

    // Three integers of the ranges `sizes` packed as one mixed-radix number
    // of `count` bits, its bytes least significant first: the last two are
    // its remainders, the first what is left.
    bool ints(int count, const std::array<std::uint32_t, 3>& sizes,
              std::array<std::int64_t, 3>& out) {
        if (count <= 64) {
            // The number fits in 64 bits: two divisions.
            std::uint64_t number = 0;
            for (int shift = 0; count > 0; count -= 8, shift += 8) {
                std::uint64_t byte = 0;
                if (!bits(std::min(count, 8), byte)) return false;
                number |= byte << shift;
            }
            out[2] = static_cast<std::int64_t>(number % sizes[2]);
            number /= sizes[2];
            out[1] = static_cast<std::int64_t>(number % sizes[1]);
            out[0] = static_cast<std::int64_t>((number / sizes[1]) & 0xffffffffu);
            return true;
        }
        std::array<std::uint64_t, 16> digits{};
        std::size_t n = 0;
        if (count > 8 * static_cast<int>(digits.size())) return false;
        for (; count > 0; count -= 8) {
            if (!bits(std::min(count, 8), digits[n++])) return false;
        }
        for (std::size_t i = 2; i > 0; --i) {
            std::uint64_t rest = 0;
            for (std::size_t j = n; j-- > 0;) {
                rest = rest << 8 | digits[j];
                digits[j] = rest / sizes[i];
                rest -= digits[j] * sizes[i];
            }
            out[i] = static_cast<std::int64_t>(rest);
        }
        out[0] = static_cast<std::int64_t>(digits[0] | digits[1] << 8 | digits[2] << 16 |
                                           digits[3] << 24);
        return true;
    }

    // Whether every byte has been read from (the last perhaps in part).
    bool at_end() const { return (position_ + 7) / 8 == bytes_.size(); }

  private:
    std::span<const unsigned char> bytes_;
    std::uint64_t position_ = 0;
};

// The bits of the largest value below `size` (as the format counts them).
int bits_of(std::uint64_t size) {
    int bits = 0;
    for (std::uint64_t v = 1; size >= v && bits < 64; v <<= 1) ++bits;
    return bits;
}

// The bits of the product of three sizes, worked out a byte at a time.
int bits_of_product(const std::array<std::uint32_t, 3>& sizes) {
    std::array<std::uint64_t, 16> bytes{1};
    std::size_t n = 1;
    for (const std::uint32_t size : sizes) {
        std::uint64_t carry = 0;
        for (std::size_t b = 0; b < n; ++b) {
            carry += bytes[b] * size;
            bytes[b] = carry & 0xff;
            carry >>= 8;
        }
        for (; carry != 0; carry >>= 8) bytes[n++] = carry & 0xff;
    }
    return bits_of(bytes[n - 1]) + 8 * static_cast<int>(n - 1);
}

}  // namespace

std::string decode_xtc_frame(std::span<const unsigned char> frame, std::int64_t atoms,
                             std::vector<std::array<float, 3>>& x) {
    if (xtc_frame_length(frame, atoms) != static_cast<std::int64_t>(frame.size())) {
        return "not a frame of " + std::to_string(atoms) + " atoms";
    }
    // Every atom takes two bits at the least (a coordinate of a range of one
    // and the flag of no run): a count beyond that is damage, and nothing is
    // allocated for it.
    if (atoms > 9 && atoms > 4 * std::int64_t{xdr_int(frame, 88)})
        return "more atoms than the compressed coordinates hold";
    x.assign(static_cast<std::size_t>(atoms), {0.0f, 0.0f, 0.0f});
    if (atoms <= 9) {
        for (std::int64_t i = 0; i < 3 * atoms; ++i) {
            const float v = xdr_float(frame, 56 + 4 * static_cast<std::size_t>(i));
            if (!std::isfinite(v)) return "a coordinate that is not a finite number";
            x[static_cast<std::size_t>(i / 3)][static_cast<std::size_t>(i % 3)] = v;
        }
        return "";
    }

    // The grid, the ranges and the first size of the small differences.
    const float precision = xdr_float(frame, 56);
    if (!(precision > 0.0f) || !std::isfinite(precision)) return "a precision that is not positive";
    const float inverse = static_cast<float>(1.0 / static_cast<double>(precision));
    if (!std::isfinite(inverse)) return "a precision too small for coordinates of finite size";
    std::array<std::int64_t, 3> low{}, high{};
    std::array<std::uint32_t, 3> sizes{};
    for (std::size_t k = 0; k < 3; ++k) {
        low[k] = xdr_int(frame, 60 + 4 * k);
        high[k] = xdr_int(frame, 72 + 4 * k);
        if (high[k] < low[k] || high[k] - low[k] >= 0xffffffffLL)
            return "coordinate bounds out of order";
        sizes[k] = static_cast<std::uint32_t>(high[k] - low[k] + 1);
    }
    int index = xdr_int(frame, 84);
    if (index < kFirstIndex || index > kLastIndex) return "a size index outside the table";
    const bool large =
        std::any_of(sizes.begin(), sizes.end(), [](std::uint32_t s) { return s > 0xffffff; });
    std::array<int, 3> bits_each{};
    for (std::size_t k = 0; k < 3; ++k) bits_each[k] = bits_of(sizes[k]);
    const int bits_all = large ? 0 : bits_of_product(sizes);
    BitReader in(frame.subspan(kXtcHeadBytes, static_cast<std::size_t>(xdr_int(frame, 88))));

    // The atoms, one in full, then a run of small differences or none.
    const auto put = [&](std::size_t i, const std::array<std::int64_t, 3>& c) {
        for (std::size_t k = 0; k < 3; ++k) x[i][k] = static_cast<float>(c[k]) * inverse;
    };
    int smaller = kMagicInts[std::max(kFirstIndex, index - 1)] / 2;
    int small = kMagicInts[index] / 2;
    std::uint64_t run = 0;
    std::size_t i = 0;
    const auto n = static_cast<std::size_t>(atoms);
    const std::string short_data = "the compressed coordinates end before the last atom";
    while (i < n) {
        std::array<std::int64_t, 3> here{};
        if (large) {
            for (std::size_t k = 0; k < 3; ++k) {
                std::uint64_t v = 0;
                if (!in.bits(bits_each[k], v)) return short_data;
                here[k] = static_cast<std::int64_t>(v);
            }
        } else if (!in.ints(bits_all, sizes, here)) {
            return short_data;
        }
        for (std::size_t k = 0; k < 3; ++k) here[k] += low[k];
        std::array<std::int64_t, 3> previous = here;
        const std::size_t first = i++;

        std::uint64_t flag = 0;
        if (!in.bits(1, flag)) return short_data;
        int step = 0;
        if (flag == 1) {
            if (!in.bits(5, run)) return short_data;
            step = static_cast<int>(run % 3);
            run -= static_cast<std::uint64_t>(step);
            --step;
        }
        if (run > 0) {
            const std::array<std::uint32_t, 3> small_sizes{
                static_cast<std::uint32_t>(kMagicInts[index]),
                static_cast<std::uint32_t>(kMagicInts[index]),
                static_cast<std::uint32_t>(kMagicInts[index])};
            for (std::uint64_t k = 0; k < run; k += 3) {
                if (i >= n) return "a run of differences beyond the last atom";
                std::array<std::int64_t, 3> next{};
                if (!in.ints(index, small_sizes, next)) return short_data;
                for (std::size_t d = 0; d < 3; ++d) next[d] += previous[d] - small;
                if (k == 0) {
                    // The first two atoms of a run are stored swapped.
                    std::swap(next, previous);
                    put(first, previous);
                } else {
                    previous = next;
                }
                put(i++, next);
            }
        } else {
            put(first, here);
        }

        // The size of the next run's differences.
        index += step;
        if (index < kFirstIndex || index > kLastIndex) return "a size index outside the table";
        if (step < 0) {
            small = smaller;
            smaller = index > kFirstIndex ? kMagicInts[index - 1] / 2 : 0;
        } else if (step > 0) {
            smaller = small;
            small = kMagicInts[index] / 2;
        }
    }
    // The writer counts the bytes its bits take: damage that shifts the bits
    // ends the atoms elsewhere.
    if (!in.at_end()) return "the compressed coordinates do not end with the last atom";
    return "";
}

}  // namespace mc
