/*
 * Turns the manifest's text into a Release in one pass, stopping at the first fault with a text
 * that names it. The version and the optional members are read first, then the entry for the
 * platform with its address and signature. The signature is only taken apart here; comparing it
 * with a key is left to check_envelope and the later package check.
 */
#include "manifest.h"

#include <nlohmann/json.hpp>

namespace wshell::services::updater {

Result<Release> parse_manifest(std::string_view text, std::string_view platform) {
    using nlohmann::json;
    auto fail = [](const std::string& why) { return wshell::fail("the release manifest " + why); };
    // With exceptions turned off, bad JSON yields a discarded value, which the next line tests.
    const json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded()) return fail("is not JSON");
    if (!doc.is_object()) return fail("is not a JSON object");

    // Answers nothing both for a missing member and for one of another kind, so callers that must
    // tell these apart test contains first.
    auto text_member = [](const json& object, const char* name) -> std::optional<std::string> {
        const auto it = object.find(name);
        if (it == object.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };

    Release release;
    const auto version = text_member(doc, "version");
    if (!version) return fail("has no text `version`");
    const auto parsed = parse_semver(*version);
    if (!parsed) return fail("gives a version that is not a semantic version: " + *version);
    release.version = *parsed;
    release.version_text = *version;

    if (doc.contains("notes")) {
        const auto notes = text_member(doc, "notes");
        if (!notes) return fail("has `notes` that are not text");
        release.notes = *notes;
    }
    // A null date counts as absent, whereas null `notes` are refused above.
    if (doc.contains("pub_date") && !doc["pub_date"].is_null()) {
        release.pub_date = text_member(doc, "pub_date");
        if (!release.pub_date) return fail("has a `pub_date` that is not text");
    }

    const auto platforms = doc.find("platforms");
    if (platforms == doc.end() || !platforms->is_object()) return fail("has no object `platforms`");
    const auto entry = platforms->find(std::string(platform));
    if (entry == platforms->end()) return fail("has no package for " + std::string(platform));
    if (!entry->is_object()) return fail("has an entry for " + std::string(platform) + " that is not an object");

    const auto url = text_member(*entry, "url");
    if (!url) return fail("has no text `url` for " + std::string(platform));
    const auto address = parse_url(*url);
    // Refusing the address here makes a bad manifest fail at the check, before an update is
    // offered, rather than at the download.
    if (!address || address->scheme != "https") return fail("gives a package address that is not HTTPS: " + *url);
    release.url = *url;

    const auto signature = text_member(*entry, "signature");
    if (!signature) return fail("has no text `signature` for " + std::string(platform));
    auto sig = parse_signature(*signature);
    // Passed on as it is, since parse_signature words its own errors and the manifest prefix would
    // not fit.
    if (!sig) return sig.failure();
    release.signature = std::move(*sig);
    return release;
}

}  // namespace wshell::services::updater
