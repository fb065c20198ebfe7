// The content-security-policy source of a text: "'sha256-" + Base64 of its
// SHA-256 digest + "'". Shared by the archive step and the asset protocol's
// tests, so that both speak of the same digest.
#pragma once

#include <sodium.h>

#include <string>
#include <string_view>

namespace vlt {

inline std::string sha256_source(std::string_view text) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    return "'sha256-" + std::string(b64) + "'";
}

}  // namespace vlt
