// SHA-256 digests of files and texts, for recording which inputs made a run.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mc {

/// An incremental SHA-256 digest (FIPS 180-4).
class Sha256 {
  public:
    Sha256();
    /// Adds `size` bytes to the message.
    void update(const void* data, std::size_t size);
    void update(std::string_view text) { update(text.data(), text.size()); }
    /// The digest of everything added, as 64 lower-case hexadecimal digits.
    /// The object is spent afterwards.
    std::string hex_digest();

  private:
    void compress(const unsigned char* block);

    std::array<std::uint32_t, 8> h_;
    std::array<unsigned char, 64> block_{};
    std::size_t filled_ = 0;
    std::uint64_t length_ = 0;  // bytes
};

/// The digest of a text.
std::string sha256_hex(std::string_view text);

/// The digest of a file's content; throws mc::Error "<path>: cannot read
/// file: <reason>" when it cannot be read, and InputError "<path>: expected a
/// regular file but found a FIFO" (a device, ...) without reading anything
/// but a regular file.
std::string sha256_file(const std::string& path);

}  // namespace mc
