/*
 * Parses minisign keys and signatures and checks them with libsodium. The parsers split the text
 * into lines, decode the Base64 records and cut them at fixed offsets after testing their exact
 * length. A check has two stages: check_envelope compares the key ids and verifies the signed
 * comment, then verify_prehashed or verify_legacy covers the package itself. Those two do not
 * repeat the envelope check, so callers run it first, as verify does.
 */
#include "minisign.h"

#include <cstdio>
#include <vector>

namespace wshell::services::updater {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

// sodium_init answers 0 on the first start, 1 when already started and -1 on failure, hence the
// test for not negative.
bool sodium_ready() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Standard Base64, with or without padding; nothing else on the line.
std::optional<std::vector<std::uint8_t>> base64(std::string_view text) {
    // Room for the largest result, with or without padding: 56 characters give 56 / 4 * 3 + 3 = 45
    // bytes for a record of 42. The vector is cut to the real length afterwards.
    std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    for (int variant : {sodium_base64_VARIANT_ORIGINAL, sodium_base64_VARIANT_ORIGINAL_NO_PADDING}) {
        // Given an end pointer, libsodium succeeds even when it stops early at a foreign
        // character, so the end must be compared with the end of the text too.
        if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end, variant) == 0 &&
            end == text.data() + text.size()) {
            out.resize(length);
            return out;
        }
    }
    return std::nullopt;
}

// The lines of a key or signature file, without their line ends (a
// carriage return before the line feed is dropped too). A last line
// without a line feed counts.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        // Needed to end the loop: npos + 1 wraps to 0, so remove_prefix would take nothing away
        // and the last line would repeat forever.
        if (nl == text.npos) break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

template <std::size_t N>
void copy_to(std::array<std::uint8_t, N>& to, const std::uint8_t* from) {
    // Copies exactly N bytes without a check of its own; callers test the record's length first.
    std::copy(from, from + N, to.begin());
}

}  // namespace

std::string key_id_text(const KeyId& id) {
    // Stored little-endian; printed as the number it is.
    std::string text;
    // Two digits and the terminating null.
    char digits[3];
    // Runs from the last byte to the first: the bytes 01 02 03 04 05 06 07 08 print as
    // 0807060504030201.
    for (auto it = id.rbegin(); it != id.rend(); ++it) {
        std::snprintf(digits, sizeof digits, "%02X", *it);
        text += digits;
    }
    return text;
}

Result<PublicKey> parse_public_key(std::string_view text) {
    const auto lines = lines_of(text);
    if (lines.size() != 2 || !lines[0].starts_with(kUntrusted))
        return fail("the update key is not a minisign public key (two lines expected)");
    const auto record = base64(lines[1]);
    // 2 bytes of algorithm, 8 of key id and 32 of key make 42, which gives the offsets 2 and 10
    // used below.
    if (!record || record->size() != 42)
        return fail("the update key is not a minisign public key (bad key record)");
    if ((*record)[0] != 'E' || (*record)[1] != 'd')
        return fail("the update key is not an Ed25519 minisign key");
    PublicKey key;
    copy_to(key.id, record->data() + 2);
    copy_to(key.key, record->data() + 10);
    return key;
}

Result<PublicKey> parse_configured_key(std::string_view text) {
    const auto decoded = base64(text);
    if (!decoded) return fail("the configured update key is not Base64 text");
    // The view points into `decoded`, which is fine because the parsed key holds copies of its
    // bytes.
    return parse_public_key(std::string_view(reinterpret_cast<const char*>(decoded->data()), decoded->size()));
}

Result<Signature> parse_signature(std::string_view text) {
    auto fail = [](const char* why) {
        return wshell::fail(std::string("the update's signature is not a minisign signature (") + why + ")");
    };
    const auto lines = lines_of(text);
    if (lines.size() != 4) return fail("four lines expected");
    if (!lines[0].starts_with(kUntrusted)) return fail("no untrusted comment");
    if (!lines[2].starts_with(kTrusted)) return fail("no trusted comment");
    const auto record = base64(lines[1]);
    // 2 bytes of algorithm, 8 of key id and 64 of signature make 74.
    if (!record || record->size() != 74) return fail("bad signature record");
    const auto global = base64(lines[3]);
    if (!global || global->size() != 64) return fail("bad comment signature");
    Signature sig;
    const std::string_view alg(reinterpret_cast<const char*>(record->data()), 2);
    // The two forms differ only in the case of the second letter, so the comparison must be exact.
    if (alg == "ED")
        sig.form = SignatureForm::Prehashed;
    else if (alg == "Ed")
        sig.form = SignatureForm::Legacy;
    else
        return fail("unknown algorithm");
    copy_to(sig.key_id, record->data() + 2);
    copy_to(sig.signature, record->data() + 10);
    // The prefix ends with a space, so the comment starts right after it. It must be kept byte for
    // byte, as check_envelope verifies a signature over it.
    sig.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
    copy_to(sig.global_signature, global->data());
    return sig;
}

Result<void> check_envelope(const PublicKey& key, const Signature& sig) {
    if (!sodium_ready()) return fail("the signature check cannot start (libsodium)");
    if (sig.key_id != key.id)
        return fail("the update is signed by another key (key id " + key_id_text(sig.key_id) +
                                   ", expected " + key_id_text(key.id) + ")");
    // The global signature covers the 64 signature bytes followed directly by the comment: a
    // comment of 20 characters makes a message of 84 bytes. This ties the comment to this one
    // signature.
    std::vector<std::uint8_t> signed_comment(sig.signature.begin(), sig.signature.end());
    signed_comment.insert(signed_comment.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
    if (crypto_sign_verify_detached(sig.global_signature.data(), signed_comment.data(), signed_comment.size(),
                                    key.key.data()) != 0)
        return fail("the trusted comment of the update's signature was altered");
    return {};
}

PackageDigest::PackageDigest() {
    sodium_ready();
    // No key is used, and the digest length of 64 must be the same here and in finish, because
    // BLAKE2b mixes the length into its result.
    crypto_generichash_init(&state_, nullptr, 0, 64);
}

void PackageDigest::update(std::span<const std::uint8_t> bytes) {
    crypto_generichash_update(&state_, bytes.data(), bytes.size());
}

// Ends the hash state, so it is called once, after the last update.
std::array<std::uint8_t, 64> PackageDigest::finish() {
    std::array<std::uint8_t, 64> digest{};
    crypto_generichash_final(&state_, digest.data(), digest.size());
    return digest;
}

namespace {

Result<void> verdict(int rc) {
    if (rc != 0) return fail("the update's signature does not match the downloaded package");
    return {};
}

}  // namespace

Result<void> verify_prehashed(const PublicKey& key, const Signature& sig, const std::array<std::uint8_t, 64>& digest) {
    if (sig.form != SignatureForm::Prehashed) return fail("the update's signature is not of the prehashed form");
    // The 64 digest bytes are themselves the Ed25519 message; libsodium's separate prehashed
    // signing mode is not what is used here.
    return verdict(crypto_sign_verify_detached(sig.signature.data(), digest.data(), digest.size(), key.key.data()));
}

Result<void> verify_legacy(const PublicKey& key, const Signature& sig, std::span<const std::uint8_t> package) {
    if (sig.form != SignatureForm::Legacy) return fail("the update's signature is not of the legacy form");
    return verdict(crypto_sign_verify_detached(sig.signature.data(), package.data(), package.size(), key.key.data()));
}

// Tests the envelope first, so a package signed by another key gets the error that names both key
// ids instead of a plain mismatch.
Result<void> verify(const PublicKey& key, const Signature& sig, std::span<const std::uint8_t> package) {
    if (auto envelope = check_envelope(key, sig); !envelope) return envelope;
    if (sig.form == SignatureForm::Legacy) return verify_legacy(key, sig, package);
    PackageDigest digest;
    digest.update(package);
    return verify_prehashed(key, sig, digest.finish());
}

}  // namespace wshell::services::updater
