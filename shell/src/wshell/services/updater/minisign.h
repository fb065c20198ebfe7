// Minisign public keys and signatures, and the check of a package against
// them with libsodium's Ed25519. Two signature forms exist: "ED" signs the
// BLAKE2b-512 digest of the file (what the tool writes by default), "Ed" the
// file's bytes themselves (its legacy form). Either way the trusted comment
// is signed too, by a second, global signature over the first one and the
// comment.
#pragma once

#include <sodium.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "../../result.h"

namespace wshell::services::updater {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
    KeyId id{};
    std::array<std::uint8_t, 32> key{};
};

enum class SignatureForm { Prehashed, Legacy };

struct Signature {
    SignatureForm form = SignatureForm::Prehashed;
    KeyId key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature{};
};

// The key id as the tool prints it: 16 upper-case hexadecimal digits.
std::string key_id_text(const KeyId& id);

// The text of a public-key file: an untrusted comment line, then the Base64
// key record (algorithm "Ed", key id, Ed25519 key).
Result<PublicKey> parse_public_key(std::string_view text);

// The configured form: that text once more in Base64, without padding.
Result<PublicKey> parse_configured_key(std::string_view base64);

// The text of a signature file: untrusted comment, signature record,
// trusted comment, global signature; each on its own line.
Result<Signature> parse_signature(std::string_view text);

// What can be known before a byte of the package is read: the signature is
// by `key`, and its trusted comment is the one that was signed.
Result<void> check_envelope(const PublicKey& key, const Signature& sig);

// Everything that the signature covers, fed piece by piece as the package
// arrives: the BLAKE2b-512 state for the prehashed form. The legacy form
// signs the whole file in one piece, so it is checked over the finished
// file instead (verify_legacy).
class PackageDigest {
public:
    PackageDigest();
    void update(std::span<const std::uint8_t> bytes);
    std::array<std::uint8_t, 64> finish();

private:
    crypto_generichash_state state_;
};

// The package's signature, after check_envelope: over its digest (prehashed)
// or over its bytes (legacy). Each reports a failure as the text to show.
Result<void> verify_prehashed(const PublicKey& key, const Signature& sig, const std::array<std::uint8_t, 64>& digest);
Result<void> verify_legacy(const PublicKey& key, const Signature& sig, std::span<const std::uint8_t> package);

// The whole check of a package held in memory (tests and small files).
Result<void> verify(const PublicKey& key, const Signature& sig, std::span<const std::uint8_t> package);

}  // namespace wshell::services::updater
