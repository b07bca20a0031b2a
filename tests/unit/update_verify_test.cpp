/*
 * Checks that an installer signature is accepted for exactly one combination of content, signature
 * and key. A key pair made during the test signs some bytes, the check must pass once, and then
 * each input is changed in turn and must be refused. Unusable keys and empty content get tests of
 * their own.
 */
#include <gtest/gtest.h>

#include "src/update/installer_signature.hpp"
#include "tests/unit/update_test_signer.hpp"

namespace lumor::update {
namespace {

// The span points into the string's memory and copies nothing. A temporary such as content + "x"
// lives until the end of the full expression, which covers the call it is passed to.
std::span<const std::uint8_t> bytes_of(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(UpdateVerify, OnlyTheKeysSignatureOverExactlyTheseBytesPasses) {
    const testing::TestSigner signer, other;
    // The length is given because the literal contains a NUL byte, where a plain conversion would
    // stop: 16 + 3 + 9 = 28.
    const std::string content("installer bytes \x00\x01\x02 and more", 28);
    const auto sig = signer.sign(content);
    const auto key = signer.public_key_base64();

    EXPECT_TRUE(installer_signature_valid(bytes_of(content), sig, key));
    // The key as base64 with white space around it is the same key.
    EXPECT_TRUE(installer_signature_valid(bytes_of(content), sig, " " + key + "\n"));

    std::string altered = content;
    // Flips the lowest bit of one byte, turning the "t" of "inst" into "u", with the length
    // unchanged.
    altered[3] ^= 1;
    EXPECT_FALSE(installer_signature_valid(bytes_of(altered), sig, key));
    EXPECT_FALSE(installer_signature_valid(bytes_of(content + "x"), sig, key));
    EXPECT_FALSE(installer_signature_valid(bytes_of(content.substr(1)), sig, key));

    auto flipped = sig;
    flipped[10] ^= 0x40;
    EXPECT_FALSE(installer_signature_valid(bytes_of(content), flipped, key));
    EXPECT_FALSE(installer_signature_valid(bytes_of(content), other.sign(content), key));
    EXPECT_FALSE(installer_signature_valid(bytes_of(content), sig, other.public_key_base64()));

    const std::vector<std::uint8_t> short_sig(sig.begin(), sig.end() - 1);
    EXPECT_FALSE(installer_signature_valid(bytes_of(content), short_sig, key));
    EXPECT_FALSE(installer_signature_valid(bytes_of(content), {}, key));
}

TEST(UpdateVerify, NoUsableKeyVerifiesNothing) {
    const testing::TestSigner signer;
    const std::string content = "x";
    const auto sig = signer.sign(content);
    // The 32 key bytes encode to 43 characters and one "=". Cutting at 40 leaves whole groups that
    // decode cleanly but to 30 bytes, so the length has to be checked as well as the alphabet.
    const std::string key = signer.public_key_base64();
    const std::string unusable[] = {
        "",                                    // the default: nothing configured
        "   ",
        key.substr(0, 40),                     // 30 bytes
        key.substr(0, 43) + "AAAA",            // 35 bytes
        key.substr(0, 10) + "-" + key.substr(11),   // not base64
    };
    for (const auto& k : unusable) EXPECT_FALSE(installer_signature_valid(bytes_of(content), sig, k)) << k;
}

TEST(UpdateVerify, EmptyContentHasItsOwnSignature) {
    const testing::TestSigner signer;
    // An empty span has size 0 and a null data pointer, and must still be verified like other
    // content, neither refused nor waved through.
    EXPECT_TRUE(installer_signature_valid({}, signer.sign(""), signer.public_key_base64()));
    EXPECT_FALSE(installer_signature_valid({}, signer.sign("a"), signer.public_key_base64()));
}

}  // namespace
}  // namespace lumor::update
