// The installer signature: the hand-over's base64 decoder and the Ed25519 check over the whole file.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/update/installer_signature.hpp"
#include "tests/unit/update_test_signer.hpp"

namespace lumor::update {
namespace {

// Turns decoded bytes into a string so that they compare with the tables' literals, embedded NULs
// included.
std::string as_text(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }

// Each character adds six bits, and only whole bytes come out. "TWE" carries 18 bits, which gives
// two bytes and drops two bits; "T" carries six and gives none. Text without any data decodes to
// an empty result and is not an error.
TEST(UpdateBase64, DecodesByTheHandOverRules) {
    const struct {
        std::string text;
        std::string bytes;
    } cases[] = {
        {"", ""},
        {"TWFu", "Man"},
        {"TWE=", "Ma"},
        {"TWE", "Ma"},                       // no padding needed
        {"TQ==", "M"},
        {"TQ", "M"},
        {"T", ""},                           // 6 bits: dropped
        {"TWFuTQ", "ManM"},
        {"TW Fu\tT\r\nQ", "ManM"},           // white space anywhere
        {" \t\r\n", ""},
        {"TWE=TWFu", "Ma"},                  // the first "=" ends the text
        {"TQ==-_\x01\xff!", "M"},            // refused bytes after "=" are ignored
        {"=", ""},
        {"=-", ""},
        {"////", "\xff\xff\xff"},
        {"++++", "\xfb\xef\xbe"},
        {"AAAA", std::string(3, '\0')},
    };
    for (const auto& c : cases) {
        const auto out = decode_base64(c.text);
        ASSERT_TRUE(out.has_value()) << c.text;
        EXPECT_EQ(as_text(*out), c.bytes) << c.text;
    }
}

// The URL-safe "-" and "_" are refused, and so are vertical tab and form feed, which do not count
// as white space here. In "TWFu TQ!=" the "!" comes before the "=", so it is not ignored.
TEST(UpdateBase64, RefusesBytesOutsideTheAlphabetBeforeTheEnd) {
    const std::string refused[] = {
        "TW-u", "TW_u", "TWFu\x0b", "TWFu\x0c", std::string("TW\0u", 4), "T\x7f", "TWFu\xc3\xa9",
        "TWFu.", "TWFu,", "*", "TWFu TQ!=", "\xff===",
    };
    for (const auto& t : refused) EXPECT_FALSE(decode_base64(t).has_value()) << t;
}

TEST(UpdateBase64, LineBreaksEvery76CharactersDecodeAsWithout) {
    std::string bytes;
    // 131 is odd, so the first 256 steps already produce every byte value once.
    for (int i = 0; i < 1000; ++i) bytes.push_back(static_cast<char>((i * 131 + 7) & 0xff));
    // Encode with a plain reference encoder, then wrap.
    static const char* ALPHA = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string flat;
    // 1000 bytes are 333 groups of three and one byte over, so the text ends in "==" and is 1336
    // characters long.
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t v = 0;
        // Packs three bytes into 24 bits, counting those past the end as zero.
        for (std::size_t k = 0; k < 3; ++k)
            v = (v << 8) | (k < n ? static_cast<std::uint8_t>(bytes[i + k]) : 0);
        // n bytes need n + 1 characters and the rest is padding: a single byte gives two letters
        // and two "=".
        for (std::size_t k = 0; k < 4; ++k) flat.push_back(k <= n ? ALPHA[(v >> (18 - 6 * k)) & 63] : '=');
    }
    for (const std::string br : {"\n", "\r\n"}) {
        std::string wrapped;
        // 1336 characters make 17 full lines and one of 44, which is followed by a line break as
        // well.
        for (std::size_t i = 0; i < flat.size(); i += 76) wrapped += flat.substr(i, 76) + br;
        const auto a = decode_base64(flat);
        const auto b = decode_base64(wrapped);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(as_text(*a), bytes);
        EXPECT_EQ(*a, *b);
    }
    // Every length, not only multiples of 4, and every misalignment of a white-space byte.
    for (std::size_t len = 0; len <= 12; ++len) {
        const std::string prefix = flat.substr(0, len);
        const auto plain = decode_base64(prefix);
        ASSERT_TRUE(plain);
        // Five characters are 30 bits, hence three bytes. These prefixes are too short to reach
        // the padding at the end of flat.
        EXPECT_EQ(plain->size(), len * 6 / 8) << len;
        // Runs up to len itself, so the space is also tried after the last character.
        for (std::size_t at = 0; at <= len; ++at) {
            std::string spaced = prefix;
            spaced.insert(at, " ");
            EXPECT_EQ(decode_base64(spaced), plain) << len << " " << at;
        }
    }
}

// The span only points into the string and owns nothing. Passing a temporary such as content + "x"
// works because it lives until the end of the full expression that makes the call.
std::span<const std::uint8_t> bytes_of(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(UpdateVerify, OnlyTheKeysSignatureOverExactlyTheseBytesPasses) {
    const testing::TestSigner signer, other;
    // The length is given because the literal contains a NUL, at which the string would otherwise
    // end.
    const std::string content("installer bytes \x00\x01\x02 and more", 28);
    const auto sig = signer.sign(content);
    const auto key = signer.public_key_base64();

    EXPECT_TRUE(installer_signature_valid(bytes_of(content), sig, key));
    // The key as base64 with white space around it is the same key.
    EXPECT_TRUE(installer_signature_valid(bytes_of(content), sig, " " + key + "\n"));

    std::string altered = content;
    // Changes a single bit: "t" (0x74) becomes "u" (0x75).
    altered[3] ^= 1;
    EXPECT_FALSE(installer_signature_valid(bytes_of(altered), sig, key));
    // One byte added at the end, or one taken from the front, is enough to fail: the signature
    // covers the whole content.
    EXPECT_FALSE(installer_signature_valid(bytes_of(content + "x"), sig, key));
    EXPECT_FALSE(installer_signature_valid(bytes_of(content.substr(1)), sig, key));

    auto flipped = sig;
    flipped[10] ^= 0x40;
    EXPECT_FALSE(installer_signature_valid(bytes_of(content), flipped, key));
    // A proper signature by another key fails, and so does the right signature checked against
    // another key.
    EXPECT_FALSE(installer_signature_valid(bytes_of(content), other.sign(content), key));
    EXPECT_FALSE(installer_signature_valid(bytes_of(content), sig, other.public_key_base64()));

    // An Ed25519 signature is 64 bytes, so this one has 63.
    const std::vector<std::uint8_t> short_sig(sig.begin(), sig.end() - 1);
    EXPECT_FALSE(installer_signature_valid(bytes_of(content), short_sig, key));
    EXPECT_FALSE(installer_signature_valid(bytes_of(content), {}, key));
}

TEST(UpdateVerify, NoUsableKeyVerifiesNothing) {
    const testing::TestSigner signer;
    const std::string content = "x";
    const auto sig = signer.sign(content);
    const std::string key = signer.public_key_base64();
    // An Ed25519 key is 32 bytes, which is 43 base64 characters and one "=". The 30-byte and
    // 35-byte rows are well-formed base64, so they must be refused for their length; the row with
    // "-" already fails to decode.
    const std::string unusable[] = {
        "",                                    // the default: nothing configured
        "   ",
        key.substr(0, 40),                     // 30 bytes
        key.substr(0, 43) + "AAAA",            // 35 bytes
        key.substr(0, 10) + "-" + key.substr(11),   // not base64
    };
    for (const auto& k : unusable) EXPECT_FALSE(installer_signature_valid(bytes_of(content), sig, k)) << k;
}

// A file of zero bytes is treated like any other: the signature made over nothing passes, and one
// made over "a" does not.
TEST(UpdateVerify, EmptyContentHasItsOwnSignature) {
    const testing::TestSigner signer;
    EXPECT_TRUE(installer_signature_valid({}, signer.sign(""), signer.public_key_base64()));
    EXPECT_FALSE(installer_signature_valid({}, signer.sign("a"), signer.public_key_base64()));
}

}  // namespace
}  // namespace lumor::update
