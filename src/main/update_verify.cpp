/*
 * Checks an installer's bytes against an Ed25519 signature and a base64 public key. Every failure,
 * from a wrong length to a library error, gives the same false.
 */
#include "src/main/update_verify.hpp"

#include <memory>

#include <openssl/evp.h>

#include "src/main/update_base64.hpp"

namespace lumor::app {
namespace {

// These deleters let each early return below release the OpenSSL objects.
struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

}  // namespace

bool installer_signature_valid(std::span<const std::uint8_t> content, std::span<const std::uint8_t> signature,
                               std::string_view public_key_base64) {
    // Both lengths are checked before OpenSSL sees the data; the key's length counts decoded
    // bytes, not base64 characters.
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
    // An empty span may carry a null pointer, so empty content gets a real address with length 0.
    static const std::uint8_t empty = 0;
    const std::uint8_t* data = content.empty() ? &empty : content.data();
    // Compared with 1 because errors can be negative, which would count as true.
    return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), data, content.size()) == 1;
}

}  // namespace lumor::app
