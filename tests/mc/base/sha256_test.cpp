/*
 * Checks SHA-256 by three routes: a whole string, a string fed in pieces, and a file. The pieces
 * and the file are held to the same digests as the whole strings, so the routes must agree with
 * one another.
 */
#include "mc/base/sha256.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "mc/base/errors.hpp"
#include "tests/support/files.hpp"

namespace {

// The FIPS 180-4 examples and the lengths around a block's padding limit.
TEST(Sha256, KnownDigests) {
    // Padding adds one byte and an 8-byte length, so 55 bytes just fill a 64-byte block (55 + 1 +
    // 8) and 56 need a second. The piecewise check below picks cases[3] by position, so a new case
    // belongs after it.
    const struct {
        std::string text;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mc::sha256_hex(c.text), c.digest) << c.text.size() << " bytes";
    }
    // Fed in pieces that cross block boundaries.
    mc::Sha256 pieces;
    const std::string text(1000000, 'a');
    // 999 is 15 x 64 + 39, so updates leave part-filled blocks behind. The 1002nd and last piece
    // is a single byte.
    for (std::size_t at = 0; at < text.size(); at += 999) pieces.update(text.substr(at, 999));
    EXPECT_EQ(pieces.hex_digest(), cases[3].digest);
}

TEST(Sha256, FilesAndUnreadableFiles) {
    testsupport::TempDir dir;
    testsupport::write_file(dir.file("abc"), "abc");
    EXPECT_EQ(mc::sha256_file(dir.file("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    try {
        // The message must carry both the path and the system's reason.
        mc::sha256_file(dir.file("missing"));
        ADD_FAILURE() << "no error";
    } catch (const mc::Error& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("missing: cannot read file: No such file"));
    }
}

}  // namespace
