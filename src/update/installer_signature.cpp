#include "src/update/installer_signature.hpp"

#include <array>
#include <memory>

#include <openssl/evp.h>

namespace lumor::update {

namespace {

constexpr std::uint8_t SKIP = 0x40;
constexpr std::uint8_t END = 0x41;
constexpr std::uint8_t BAD = 0x42;

constexpr std::array<std::uint8_t, 256> make_values() {
    std::array<std::uint8_t, 256> t{};
    for (auto& v : t) v = BAD;
    for (int i = 0; i < 26; ++i) {
        t['A' + i] = static_cast<std::uint8_t>(i);
        t['a' + i] = static_cast<std::uint8_t>(26 + i);
    }
    for (int i = 0; i < 10; ++i) t['0' + i] = static_cast<std::uint8_t>(52 + i);
    t['+'] = 62;
    t['/'] = 63;
    t['\t'] = t['\n'] = t['\r'] = t[' '] = SKIP;
    t['='] = END;
    return t;
}
constexpr auto VALUES = make_values();

// Four tables giving each character of a quantum already shifted into its place of the 24 output
// bits, so a whole quantum is four loads and three ORs. Anything outside the alphabet sets bit 31.
constexpr std::uint32_t NOT_DIGIT = 0x80000000u;
constexpr std::array<std::uint32_t, 256> make_shifted(int shift) {
    std::array<std::uint32_t, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[c] = VALUES[c] < 64 ? static_cast<std::uint32_t>(VALUES[c]) << shift : NOT_DIGIT;
    return t;
}
constexpr auto Q0 = make_shifted(18);
constexpr auto Q1 = make_shifted(12);
constexpr auto Q2 = make_shifted(6);
constexpr auto Q3 = make_shifted(0);

}  // namespace

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::vector<std::uint8_t> out(n / 4 * 3 + 3);
    std::uint8_t* o = out.data();

    std::uint32_t acc = 0;
    int bits = 0;
    std::size_t i = 0;
    while (i < n) {
        // Fast path: whole quanta of alphabet characters, taken only on a quantum boundary.
        if (bits == 0) {
            while (i + 4 <= n) {
                const std::uint32_t q = Q0[in[i]] | Q1[in[i + 1]] | Q2[in[i + 2]] | Q3[in[i + 3]];
                if (q & NOT_DIGIT) break;
                o[0] = static_cast<std::uint8_t>(q >> 16);
                o[1] = static_cast<std::uint8_t>(q >> 8);
                o[2] = static_cast<std::uint8_t>(q);
                o += 3;
                i += 4;
            }
            if (i >= n) break;
        }
        const std::uint8_t v = VALUES[in[i++]];
        if (v < 64) {
            acc = (acc << 6) | v;
            bits += 6;
            if (bits >= 8) {
                bits -= 8;
                *o++ = static_cast<std::uint8_t>(acc >> bits);
                acc &= (1u << bits) - 1;
            }
        } else if (v == SKIP) {
            continue;
        } else if (v == END) {
            break;
        } else {
            return std::nullopt;
        }
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

namespace {

struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

}  // namespace

bool installer_signature_valid(std::span<const std::uint8_t> content, std::span<const std::uint8_t> signature,
                               std::string_view public_key_base64) {
    if (signature.size() != INSTALLER_SIGNATURE_SIZE) return false;
    const auto key = decode_base64(public_key_base64);
    if (!key || key->size() != INSTALLER_KEY_SIZE) return false;

    std::unique_ptr<EVP_PKEY, PkeyFree> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key->data(), key->size()));
    if (!pkey) return false;
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx) return false;
    // Ed25519 signs the message itself: no digest is named and the whole file goes in one call.
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
    static const std::uint8_t empty = 0;
    const std::uint8_t* data = content.empty() ? &empty : content.data();
    return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), data, content.size()) == 1;
}

}  // namespace lumor::update
