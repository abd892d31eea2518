/*
 * Compares the MD5 and SHA-256 code with published test values, each table pairing a text with its
 * digest in lower-case hex.
 */
#include <gtest/gtest.h>

#include "core/data/Digest.hpp"

using namespace tarnveil;

TEST(DigestTest, MD5TestSuiteOfRfc1321) {
    const std::pair<std::string, const char*> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [text, digest] : cases) EXPECT_EQ(MD5::hex(byteView(text)), digest) << text;
}

TEST(DigestTest, Sha256ExamplesOfFips180) {
    // The 56-byte text leaves no room for the length in its first 64-byte block, so padding needs
    // a second one. The million letters run through many blocks.
    const std::pair<std::string, const char*> cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    // Prints the size rather than the text, which may be a million characters long.
    for (const auto& [text, digest] : cases) EXPECT_EQ(Sha256::hex(byteView(text)), digest) << text.size();
    // The same three letters as raw bytes, to show that both ways of passing input agree.
    const Bytes bytes{0x61, 0x62, 0x63};
    EXPECT_EQ(Sha256::hex(bytes), Sha256::hex(byteView("abc")));
}
