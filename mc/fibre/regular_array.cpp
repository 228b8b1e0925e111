/*
 * Turns the options of a regular nucleosome array into the texts of its positions and linker
 * files. The options stay optional until the texts are made, so that the check can tell a missing
 * one from a default. check_regular_array has to pass before regular_array_files, which reads nrl
 * and nucleosomes without testing them and works with an int length.
 */
#include "mc/fibre/regular_array.hpp"

#include <limits>

#include "mc/base/errors.hpp"
#include "mc/base/sha256.hpp"

namespace mc {

namespace {

constexpr int kCoreBasePairs = 147;
constexpr const char kBases[] = "ACGT";


// The bytes of a digest given as 64 hexadecimal digits.
std::string digest_bytes(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// Computed in long long because the option limits allow about 1e11 bases, beyond an int. With nrl
// 174, 12 nucleosomes and flank 20 it gives 40 + 11 x 27 + 1 = 338.
long long linker_length_of(long long nrl, long long nucleosomes, long long flank) {
    return 2 * flank + (nucleosomes - 1) * (nrl - kCoreBasePairs) + 1;
}

}  // namespace

void add_regular_array_options(Options& options, RegularArray& array) {
    options.number("--nrl", "N",
                   "write positions.dat and linker.dat of a regular array with a nucleosome "
                   "repeat length of N bp (with --nucleosomes; then the only argument is the "
                   "output directory)",
                   array.nrl, kCoreBasePairs + 1, 100000);
    options.number("--nucleosomes", "M", "the number of nucleosomes of the array", array.nucleosomes,
                   1, 1000000);
    options.number("--flank", "F",
                   "linker base pairs before the first core (default 20; F + 1 after the last)",
                   array.flank, 2, 100000);
    options.number("--linker-seed", "S", "the seed of the random linker (default 1)",
                   array.linker_seed, 0LL, std::numeric_limits<long long>::max());
    // The handler keeps a reference to `array`, which must therefore still exist when the options
    // are parsed.
    options.value("--unit", "SEQ", "a linker of SEQ repeated instead of a random one",
                  [&array](const std::string& text) {
                      std::string unit;
                      for (char c : text) {
                          const char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
                          if (upper != 'A' && upper != 'C' && upper != 'G' && upper != 'T')
                              throw Error("expected a sequence of A, C, G, T but found " +
                                          quote(text));
                          unit += upper;
                      }
                      // An empty text passes the loop above, and an empty unit would keep
                      // unit_linker appending nothing forever.
                      if (unit.empty()) throw Error("expected a sequence of A, C, G, T but found ''");
                      array.unit = unit;
                  });
}

bool array_requested(const RegularArray& a) {
    // Tests presence, not value, so a seed of 0 counts as given.
    return a.nrl || a.nucleosomes || a.flank || a.linker_seed || a.unit;
}

void check_regular_array(const RegularArray& a) {
    if (!a.nrl) throw Error("--nrl: the repeat length of the array is missing (--nrl N)");
    if (!a.nucleosomes)
        throw Error("--nucleosomes: the number of nucleosomes of the array is missing");
    // Without this, regular_array_files would use the unit and silently ignore the seed.
    if (a.unit && a.linker_seed) throw Error("--unit: give --unit or --linker-seed, not both");
    const long long length = linker_length_of(*a.nrl, *a.nucleosomes, a.flank.value_or(kDefaultArrayFlank));
    if (length > kMaxArrayLinker)
        throw Error("--nucleosomes: a linker of " + std::to_string(length) +
                    " bases; the longest an array may have is " + std::to_string(kMaxArrayLinker));
}

std::vector<int> regular_positions(int nrl, int nucleosomes, int flank, int& linker_length) {
    std::vector<int> positions;
    // Positions count linker base pairs only, leaving out the 147 of each core: nrl 174 and flank
    // 20 give 20, 47, 74 and so on.
    for (int i = 0; i < nucleosomes; ++i) positions.push_back(flank + i * (nrl - kCoreBasePairs));
    linker_length = static_cast<int>(linker_length_of(nrl, nucleosomes, flank));
    return positions;
}

std::string unit_linker(const std::string& unit, int length) {
    std::string linker;
    linker.reserve(static_cast<std::size_t>(length));
    while (linker.size() < static_cast<std::size_t>(length)) linker += unit;
    // The loop adds whole units and may overshoot; ACG for 7 bases grows to 9 and is cut to
    // ACGACGA.
    linker.resize(static_cast<std::size_t>(length));
    return linker;
}

std::string random_linker(long long seed, int length) {
    std::string linker;
    linker.reserve(static_cast<std::size_t>(length) + 128);
    // Each digest has 32 bytes and so yields 128 bases, which is the spare room reserved above. A
    // length of 338 takes three blocks, 384 bases, before the cut. As the length is not hashed, a
    // longer linker of the same seed begins with the shorter one.
    for (long long block = 0; linker.size() < static_cast<std::size_t>(length); ++block) {
        const std::string text = "linker:" + std::to_string(seed) + ":" + std::to_string(block);
        for (const char byte : digest_bytes(sha256_hex(text))) {
            const auto bits = static_cast<unsigned char>(byte);
            // The byte 0x1B, bit pairs 00 01 10 11, gives T, G, C, A, since the lowest pair comes
            // first.
            for (int shift = 0; shift < 8; shift += 2) linker += kBases[(bits >> shift) & 3];
        }
    }
    linker.resize(static_cast<std::size_t>(length));
    return linker;
}

ArrayFiles regular_array_files(const RegularArray& a) {
    int length = 0;
    const std::vector<int> positions =
        regular_positions(*a.nrl, *a.nucleosomes, a.flank.value_or(kDefaultArrayFlank), length);
    ArrayFiles files;
    for (std::size_t i = 0; i < positions.size(); ++i)
        files.positions += (i == 0 ? "" : " ") + std::to_string(positions[i]);
    files.positions += "\n";
    // Both sources return exactly `length` bases, matching the positions computed above.
    files.linker = (a.unit ? unit_linker(*a.unit, length)
                           : random_linker(a.linker_seed.value_or(1), length)) +
                   "\n";
    return files;
}

}  // namespace mc
