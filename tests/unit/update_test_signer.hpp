// A fresh Ed25519 key per test run and signatures by it, for the installer tests.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <openssl/evp.h>

namespace lumor::update::testing {

inline std::string base64(const std::vector<std::uint8_t>& bytes) {
    // Each started group of 3 bytes becomes 4 characters, and EVP_EncodeBlock also writes a
    // terminating NUL. 32 bytes need 4 * 11 + 1 = 45, and the returned length of 44 then cuts the
    // NUL off.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                  static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// The key pair is made in the constructor, so two objects have different keys and one can play the
// stranger to the other.
class TestSigner {
public:
    TestSigner() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free) {
        if (!key_) throw std::runtime_error("no ed25519 key");
    }

    std::string public_key_base64() const {
        std::vector<std::uint8_t> raw(32);
        std::size_t len = raw.size();
        // len goes in as the buffer's capacity and comes back as the number of bytes written.
        if (EVP_PKEY_get_raw_public_key(key_.get(), raw.data(), &len) != 1 || len != 32)
            throw std::runtime_error("no public key");
        return base64(raw);
    }

    std::vector<std::uint8_t> sign(std::string_view content) const {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        std::vector<std::uint8_t> sig(64);
        std::size_t len = sig.size();
        // Ed25519 does its own hashing, so the digest argument must be null and the content is
        // signed in one call.
        if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
            EVP_DigestSign(ctx.get(), sig.data(), &len, reinterpret_cast<const unsigned char*>(content.data()),
                           content.size()) != 1 ||
            len != 64)
            throw std::runtime_error("signing failed");
        return sig;
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
};

}  // namespace lumor::update::testing
