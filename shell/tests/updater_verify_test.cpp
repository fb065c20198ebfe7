// The updater's pure parts: minisign keys and signatures as the minisign tool
// writes them, and the release manifest.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <span>

#include "updater_test_support.h"
#include "wshell/services/updater/manifest.h"
#include "wshell/services/updater/minisign.h"

namespace {

using namespace wshell::services::updater;
using namespace updater_test;

// Only a view: the string must outlive the span, so a temporary may be passed only within the same
// expression.
std::span<const std::uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Replaces line `index` (from 0) of a signature file's text.
std::string with_line(const std::string& text, std::size_t index, const std::string& line) {
    // getline removes the line ends and each line gets a "\n" back, so the result ends with one
    // even if `text` did not. An index past the last line throws from at().
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    lines.at(index) = line;
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

std::string line_of(const std::string& text, std::size_t index) {
    std::istringstream in(text);
    std::string l;
    // Reads index + 1 lines and keeps the last one: index 1 of a signature file gives its record,
    // the line after the untrusted comment.
    for (std::size_t i = 0; i <= index; ++i) std::getline(in, l);
    return l;
}

class Signatures : public ::testing::Test {
protected:
    // All signatures are made once and the tests work on altered copies. `prehashed`, `legacy` and
    // `by_other` cover the same package, so they differ only in form or key.
    static void SetUpTestSuite() {
        scratch = new TempDir("vlt-upd");
        package = "\x7f" "ELF a small package\n" + std::string(70000, '\x01') + "end";
        write_file(scratch->path() / "package", package);
        prehashed = sign(scratch->path() / "package", "key");
        legacy = sign(scratch->path() / "package", "key", true);
        by_other = sign(scratch->path() / "package", "other");
        ASSERT_FALSE(prehashed.empty() || legacy.empty() || by_other.empty()) << "minisign could not sign";
        // A second signature by the right key, whose comment lines are
        // those of another file.
        write_file(scratch->path() / "second", "another file");
        second = sign(scratch->path() / "second", "key", false, "file:second");
        // Dereferenced unchecked, as the tests cannot run without the key;
        // PublicKeysInTheirTwoForms tests the parsing itself.
        key = *parse_public_key(read_file(kMaterial / "key.pub"));
    }
    static void TearDownTestSuite() { delete scratch; }

    static inline TempDir* scratch;
    static inline std::string package, prehashed, legacy, by_other, second;
    static inline PublicKey key;
};

// A minisign file holds two signatures: one over the package, and one over the first signature
// together with the trusted comment. The rows break each of these links in turn and expect the
// error that belongs to it.
TEST_F(Signatures, PackagesAreAcceptedOnlyWhenEveryByteAndTheCommentAreSigned) {
    std::string flipped = package;
    // Byte 40000 lies in the middle of the 70000 filler bytes, so the length and both ends of the
    // package stay the same and only one bit differs.
    flipped[40000] ^= 1;
    const std::string truncated = package.substr(0, package.size() - 1);

    // The prehashed record with its form tag changed to the legacy one: the
    // same signature bytes, now claimed over the file itself.
    std::string form_swapped;
    {
        auto sig = parse_signature(prehashed);
        ASSERT_TRUE(sig);
        EXPECT_EQ(sig->form, SignatureForm::Prehashed);
        const std::string record = line_of(prehashed, 1);
        // A record is a 2-byte form tag, an 8-byte key id and a 64-byte signature: 74 bytes.
        std::vector<std::uint8_t> raw(74);
        std::size_t n = 0;
        ASSERT_EQ(sodium_base642bin(raw.data(), raw.size(), record.data(), record.size(), nullptr, &n, nullptr,
                                    sodium_base64_VARIANT_ORIGINAL), 0);
        // The second byte of the tag is 'D' for the prehashed form and 'd' for the legacy one. The
        // comment's signature does not cover the tag, so it still holds, and the refusal has to
        // come from the check of the package.
        raw[1] = 'd';
        // 74 bytes become 100 Base64 characters; the macro adds one for the terminating zero,
        // which the resize below cuts off.
        std::string text(sodium_base64_ENCODED_LEN(74, sodium_base64_VARIANT_ORIGINAL), '\0');
        sodium_bin2base64(text.data(), text.size(), raw.data(), raw.size(), sodium_base64_VARIANT_ORIGINAL);
        text.resize(text.find('\0'));
        form_swapped = with_line(prehashed, 1, text);
    }
    std::string crlf;
    // Turns each "\n" into "\r\n", as an editor or a transfer might. The row with this text must
    // be accepted, so the carriage returns may not count as part of the trusted comment.
    for (char c : prehashed) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);

    struct Row {
        const char* name;
        std::string signature;
        std::string package;
        const char* error;  // nullptr: accepted
    };
    // One added space is enough to alter the trusted comment, so it may not be trimmed before it
    // is checked. Taking both the comment and its signature from `second` gives a pair that fits
    // together, but it is bound to the signature bytes of `second` and must fail beside those of
    // `prehashed`. `second` as a whole is consistent and by the right key, so only the comparison
    // with the package can refuse it.
    const std::vector<Row> rows = {
        {"prehashed form", prehashed, package, nullptr},
        {"legacy form", legacy, package, nullptr},
        {"line ends with carriage returns", crlf, package, nullptr},
        {"one bit changed, prehashed", prehashed, flipped, "does not match the downloaded package"},
        {"one bit changed, legacy", legacy, flipped, "does not match the downloaded package"},
        {"last byte missing", prehashed, truncated, "does not match the downloaded package"},
        {"last byte missing, legacy", legacy, truncated, "does not match the downloaded package"},
        {"empty package", prehashed, "", "does not match the downloaded package"},
        {"form tag changed", form_swapped, package, "does not match the downloaded package"},
        {"signed by another key", by_other, package, "signed by another key"},
        {"trusted comment altered", with_line(prehashed, 2, line_of(prehashed, 2) + " "), package,
         "trusted comment of the update's signature was altered"},
        {"trusted comment of another signature", with_line(prehashed, 2, line_of(second, 2)), package,
         "trusted comment of the update's signature was altered"},
        {"comment signature of another signature",
         with_line(with_line(prehashed, 2, line_of(second, 2)), 3, line_of(second, 3)), package,
         "trusted comment of the update's signature was altered"},
        {"signature of another file", second, package, "does not match the downloaded package"},
    };
    for (const Row& r : rows) {
        auto sig = parse_signature(r.signature);
        // Each row has to parse: these are well-formed signatures that fail in verify. Malformed
        // ones belong to FilesOfTheWrongFormAreNoSignature.
        ASSERT_TRUE(sig) << r.name << ": " << sig.error();
        const auto verdict = verify(key, *sig, bytes_of(r.package));
        if (!r.error) {
            EXPECT_TRUE(verdict) << r.name << ": " << verdict.error();
        } else {
            EXPECT_FALSE(verdict) << r.name;
            EXPECT_NE(verdict.error().find(r.error), std::string::npos) << r.name << ": " << verdict.error();
        }
    }
}

TEST_F(Signatures, TheOtherKeyIsNamedByItsId) {
    const auto other = parse_public_key(read_file(kMaterial / "other.pub"));
    ASSERT_TRUE(other);
    const auto sig = parse_signature(by_other);
    // Takes no package, so a signature by another key can be refused before anything is
    // downloaded.
    const auto verdict = check_envelope(key, *sig);
    // The text gives both ids, the one found in the signature first and the configured one second.
    EXPECT_EQ(verdict.error(), "the update is signed by another key (key id " + key_id_text(other->id) +
                                 ", expected " + key_id_text(key.id) + ")");
}

TEST_F(Signatures, FilesOfTheWrongFormAreNoSignature) {
    struct Row {
        const char* name;
        std::string text;
        const char* why;
    };
    // The three-line text is made by searching backwards from just before the final newline, which
    // finds the end of the third line. The short record is the file's own comment signature: good
    // Base64, but 64 bytes instead of 74. For the unknown algorithm, three Base64 characters are
    // replaced; they hold 18 bits, the whole 2-byte tag and two bits of the key id. The HTML text
    // has four lines on purpose, so it gets past the line count and fails at its first line.
    const std::vector<Row> rows = {
        {"empty", "", "four lines expected"},
        {"three lines", prehashed.substr(0, prehashed.rfind('\n', prehashed.size() - 2) + 1), "four lines expected"},
        {"a public key", read_file(kMaterial / "key.pub"), "four lines expected"},
        {"five lines", prehashed + "more\n", "four lines expected"},
        {"no untrusted comment", with_line(prehashed, 0, "comment: x"), "no untrusted comment"},
        {"no trusted comment", with_line(prehashed, 2, "untrusted comment: x"), "no trusted comment"},
        {"record not Base64", with_line(prehashed, 1, "RW!!"), "bad signature record"},
        {"record too short", with_line(prehashed, 1, line_of(prehashed, 3)), "bad signature record"},
        {"comment signature too short", with_line(prehashed, 3, "AAAA"), "bad comment signature"},
        {"unknown algorithm", with_line(prehashed, 1, "RVg" + line_of(prehashed, 1).substr(3)), "unknown algorithm"},
        {"HTML", "<html>\n<body>\n</body>\n</html>\n", "no untrusted comment"},
    };
    for (const Row& r : rows) {
        const auto sig = parse_signature(r.text);
        EXPECT_FALSE(sig) << r.name;
        // The whole message is compared, so a row cannot pass by failing for a reason other than
        // its own.
        EXPECT_EQ(sig.error(), std::string("the update's signature is not a minisign signature (") + r.why + ")") << r.name;
    }
}

TEST_F(Signatures, PublicKeysInTheirTwoForms) {
    // The program's configured key, and the test key as its file holds it.
    const auto configured = parse_configured_key(
        "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXk6IDcwQkM5OThGRkU1OERFRUQKUldUdDNsaitqNW04Y0hGVC9pTWRnbDVvVks3emt0"
        "M1V1Z2F5bE4vYXFHcFI4d01naUZneVFiZ1kK");
    ASSERT_TRUE(configured) << configured.error();
    // The id is printed as 16 hexadecimal digits, two for each of its 8 bytes; the check of the
    // key file below cuts the last 16 characters from the comment line for the same reason.
    EXPECT_EQ(key_id_text(configured->id), "70BC998FFE58DEED");

    const std::string file = read_file(kMaterial / "key.pub");
    const auto from_file = parse_public_key(file);
    ASSERT_TRUE(from_file) << from_file.error();
    // The tool names the id at the end of the comment line.
    EXPECT_EQ(file.substr(0, file.find('\n')).substr(file.find('\n') - 16), key_id_text(from_file->id));

    struct Row {
        const char* name;
        std::string text;
        const char* error;
    };
    // The second line of the key file, the key itself without its comment.
    const std::string record = line_of(file, 1);
    // A signature record is good Base64 but has 74 bytes, while a key record has 42: the 2-byte
    // tag, the 8-byte id and a 32-byte key. It must therefore be refused as a bad record.
    const std::vector<Row> rows = {
        {"one line", record, "not a minisign public key (two lines expected)"},
        {"no comment", "x\n" + record + "\n", "not a minisign public key (two lines expected)"},
        {"not Base64", "untrusted comment: k\n%%%\n", "not a minisign public key (bad key record)"},
        {"a signature record", "untrusted comment: k\n" + line_of(prehashed, 1) + "\n",
         "not a minisign public key (bad key record)"},
    };
    for (const Row& r : rows) {
        const auto got = parse_public_key(r.text);
        EXPECT_FALSE(got) << r.name;
        EXPECT_EQ(got.error(), std::string("the update key is ") + r.error) << r.name;
    }
    // A configured key is wrapped in Base64 once more, and a failure of that outer layer has a
    // message of its own.
    EXPECT_EQ(parse_configured_key("not base64!").error(), "the configured update key is not Base64 text");
}

TEST_F(Signatures, Manifests) {
    // A signature has several lines, so dump is used to add the quotes and escape the newlines for
    // use inside JSON text.
    const std::string sig = nlohmann::json(prehashed).dump();
    // `version` is inserted as raw JSON, so the caller decides its type: "10" without inner quotes
    // gives a number, R"("10.0.5")" a text. The Windows entry has a signature that is none; since
    // the complete manifest parses all the same, entries of other platforms are not examined.
    auto manifest = [&](const std::string& version, const std::string& entry) {
        return R"({"version": )" + version + R"(, "notes": "Corrections", "pub_date": "2026-12-20T10:00:00Z",
                   "platforms": {"windows-x86_64": {"url": "https://r.example/w.exe", "signature": "x"}, )" +
               entry + "}}";
    };
    const std::string good_entry = R"("linux-x86_64": {"url": "https://r.example/veltrisca-10.0.5", "signature": )" + sig + "}";

    struct Row {
        const char* name;
        std::string text;
        const char* error;  // nullptr: parses
    };
    // `notes` and `pub_date` may be missing, but when present they must be text. Their rows have
    // empty `platforms` and still expect the error about the field, so these fields are checked
    // before the platform is looked up. Versions need all three numbers and no prefix: "10.0" and
    // "v10.0.5" are both refused.
    const std::vector<Row> rows = {
        {"complete", manifest(R"("10.0.5")", good_entry), nullptr},
        {"only what is needed",
         R"({"version": "11.0.0-rc.1", "platforms": {"linux-x86_64": {"url": "https://r.example/p", "signature": )" + sig + "}}}",
         nullptr},
        {"empty body", "", "is not JSON"},
        {"HTML", "<!doctype html><html><body>Not found</body></html>", "is not JSON"},
        {"garbage", "\x89PNG\r\n", "is not JSON"},
        {"a list", "[]", "is not a JSON object"},
        {"no version", R"({"platforms": {}})", "has no text `version`"},
        {"version is a number", manifest("10", good_entry), "has no text `version`"},
        {"version does not parse", manifest(R"("10.0")", good_entry), "gives a version that is not a semantic version: 10.0"},
        {"version with a v", manifest(R"("v10.0.5")", good_entry), "gives a version that is not a semantic version: v10.0.5"},
        {"notes not text", R"({"version": "10.0.5", "notes": 3, "platforms": {}})", "has `notes` that are not text"},
        {"date not text", R"({"version": "10.0.5", "pub_date": 3, "platforms": {}})", "has a `pub_date` that is not text"},
        {"no platforms", R"({"version": "10.0.5"})", "has no object `platforms`"},
        {"no entry for this platform", manifest(R"("10.0.5")", R"("linux-aarch64": {})"), "has no package for linux-x86_64"},
        {"entry not an object", manifest(R"("10.0.5")", R"("linux-x86_64": "https://r.example/p")"),
         "has an entry for linux-x86_64 that is not an object"},
        {"no url", manifest(R"("10.0.5")", R"("linux-x86_64": {"signature": )" + sig + "}"), "has no text `url` for linux-x86_64"},
        {"plain HTTP", manifest(R"("10.0.5")", R"("linux-x86_64": {"url": "http://r.example/p", "signature": )" + sig + "}"),
         "gives a package address that is not HTTPS: http://r.example/p"},
        {"not an address", manifest(R"("10.0.5")", R"("linux-x86_64": {"url": "veltrisca-10.0.5", "signature": )" + sig + "}"),
         "gives a package address that is not HTTPS: veltrisca-10.0.5"},
        {"no signature", manifest(R"("10.0.5")", R"("linux-x86_64": {"url": "https://r.example/p"})"),
         "has no text `signature` for linux-x86_64"},
    };
    for (const Row& r : rows) {
        // Parsing stops at the form of the signature. Whether it fits the key or the package is
        // for check_envelope and verify to say.
        const auto got = parse_manifest(r.text, kPlatform);
        if (!r.error) {
            EXPECT_TRUE(got) << r.name << ": " << got.error();
            continue;
        }
        EXPECT_FALSE(got) << r.name;
        EXPECT_EQ(got.error(), std::string("the release manifest ") + r.error) << r.name;
    }

    const auto complete = parse_manifest(manifest(R"("10.0.5")", good_entry), kPlatform);
    ASSERT_TRUE(complete);
    EXPECT_EQ(complete->version_text, "10.0.5");
    EXPECT_EQ(complete->notes, "Corrections");
    EXPECT_EQ(complete->pub_date, "2026-12-20T10:00:00Z");
    EXPECT_EQ(complete->url, "https://r.example/veltrisca-10.0.5");
    // Verifying with the parsed signature shows that its lines came through the JSON escaping
    // unchanged.
    EXPECT_TRUE(verify(key, complete->signature, bytes_of(package)));

    // A signature that is not one is the manifest's fault, reported as such.
    const auto bad_sig = parse_manifest(
        manifest(R"("10.0.5")", R"("linux-x86_64": {"url": "https://r.example/p", "signature": "RWQ"})"), kPlatform);
    // This message does not begin with "the release manifest", as those of the table do, so the
    // case stands on its own.
    EXPECT_EQ(bad_sig.error(), "the update's signature is not a minisign signature (four lines expected)");
}

}  // namespace
