/*
 * Answers a request address with a complete response from the web archive. serve_asset reduces the
 * address to a path and sets the headers, while resolve_asset tries several keys for that path and
 * picks the content type. For an HTML page with a configured policy, nonces are written into the
 * text and the matching sources into the parsed policy, which becomes text again only after both
 * directives are done. Page and policy therefore have to be sent together.
 */
#include "lib/assets.h"
#include "wshell/text.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

namespace vlt {
namespace {

using wshell::logging::Level;


bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// An empty `log` sends the message to wshell's logging instead, so callers need not test for a
// sink.
void write_log(const AssetLog& log, Level level, const std::string& message) {
    if (log)
        log(level, message);
    else
        wshell::logging::record(level, kAssetLogTarget, message);
}

// HTML's sniffing patterns: a tag name followed by a space or ">".
bool looks_like_html(std::string_view bytes) {
    static constexpr std::array<std::string_view, 17> kTags = {
        "<!doctype html", "<html", "<head", "<script", "<iframe", "<h1",   "<div", "<font", "<table",
        "<a",             "<style", "<title", "<b",    "<body",   "<br",   "<p",   "<!--"};
    for (std::string_view tag : kTags) {
        // A tag needs one more byte after it, so input that ends right at the tag does not match
        // and `next` stays in range.
        if (bytes.size() <= tag.size()) continue;
        bool same = std::equal(tag.begin(), tag.end(), bytes.begin(),
                               [](char t, char b) { return t == ascii_lower(b); });
        char next = bytes[tag.size()];
        // The byte after the tag keeps short names from matching longer ones: "<body>" fails "<b"
        // because 'o' follows, and matches at "<body".
        if (same && (next == ' ' || next == '>')) return true;
    }
    return false;
}

std::string_view sniff(std::string_view b) {
    struct Magic {
        std::size_t offset;
        std::string_view bytes;
        std::string_view type;
    };
    using namespace std::string_view_literals;
    // The sv suffix keeps NUL bytes inside the signatures. As plain C strings, those starting with
    // \x00 would be empty and match any input.
    static constexpr std::array kMagic = {
        Magic{0, "\x89PNG\r\n\x1A\n"sv, "image/png"},
        Magic{0, "GIF87a"sv, "image/gif"},
        Magic{0, "GIF89a"sv, "image/gif"},
        Magic{0, "\xFF\xD8\xFF"sv, "image/jpeg"},
        Magic{0, "\x00\x00\x01\x00"sv, "image/vnd.microsoft.icon"},
        Magic{8, "WEBP"sv, "image/webp"},
        Magic{0, "II*\x00"sv, "image/tiff"},
        Magic{0, "MM\x00*"sv, "image/tiff"},
        Magic{0, "wOFF"sv, "application/font-woff"},
        Magic{0, "wOF2"sv, "application/font-woff"},
        Magic{0, "\x00\x01\x00\x00\x00"sv, "application/font-sfnt"},
        Magic{0, "OTTO"sv, "application/font-sfnt"},
        Magic{0, "%PDF-"sv, "application/pdf"},
        Magic{0, "PK\x03\x04"sv, "application/zip"},
        Magic{0, "\x1F\x8B\x08"sv, "application/gzip"},
        Magic{0, "7z\xBC\xAF\x27\x1C"sv, "application/x-7z-compressed"},
        Magic{0, "OggS"sv, "audio/ogg"},
        Magic{0, "fLaC"sv, "audio/x-flac"},
        Magic{0, "ID3"sv, "audio/mpeg"},
        Magic{0, "\xFF\xFB"sv, "audio/mpeg"},
        Magic{0, "\xFF\xF3"sv, "audio/mpeg"},
        Magic{0, "\xFF\xF2"sv, "audio/mpeg"},
        Magic{8, "WAVE"sv, "audio/wav"},
        Magic{4, "ftyp"sv, "video/mp4"},
        Magic{0, "\x1A\x45\xDF\xA3"sv, "video/webm"},
    };
    for (const Magic& m : kMagic) {
        // The size test has to come first, since substr throws when the offset lies past the end.
        if (b.size() < m.offset + m.bytes.size() || b.substr(m.offset, m.bytes.size()) != m.bytes) continue;
        if (m.offset == 8 && !b.starts_with("RIFF")) continue;  // WEBP and WAVE live in a RIFF container
        return m.type;
    }
    // Blanks are skipped for the text tests alone; the signatures above are compared at fixed
    // offsets from the first byte.
    std::size_t start = 0;
    while (start < b.size() && is_space(b[start])) ++start;
    std::string_view text = b.substr(start);
    if (text.starts_with("<?xml")) return "text/xml";
    if (looks_like_html(text)) return "text/html";
    return {};
}

}  // namespace

// Builds the archive's key form: each part gets one leading slash, and empty and "." parts vanish,
// so "a//b/./c" and "a\b/c" both become "/a/b/c". A ".." part is kept like any other name, as the
// key is compared with archive keys and not opened as a file.
std::string asset_key(std::string_view path) {
    std::string key;
    key.reserve(path.size() + 1);
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(start, end - start);
        if (!part.empty() && part != ".") {
            key.push_back('/');
            key.append(part);
        }
        start = end + 1;
    }
    return key.empty() ? "/" : key;
}

// Splits at semicolons, then at blanks: "img-src * data:; ;" gives one directive with two sources,
// and the empty pieces are dropped. Names keep their letter case, and repeated names stay separate
// entries in their original order.
CspDirectives parse_csp(std::string_view policy) {
    CspDirectives directives;
    std::size_t start = 0;
    while (start <= policy.size()) {
        std::size_t end = std::min(policy.find(';', start), policy.size());
        std::string_view text = policy.substr(start, end - start);
        start = end + 1;
        std::vector<std::string> words;
        std::size_t w = 0;
        while (w < text.size()) {
            while (w < text.size() && is_space(text[w])) ++w;
            std::size_t e = w;
            while (e < text.size() && !is_space(text[e])) ++e;
            if (e > w) words.emplace_back(text.substr(w, e - w));
            w = e;
        }
        if (words.empty()) continue;
        // The first word is moved out as the name, so the sources start at the second word.
        CspDirective d{std::move(words.front()), {}};
        d.sources.assign(std::make_move_iterator(words.begin() + 1), std::make_move_iterator(words.end()));
        directives.push_back(std::move(d));
    }
    return directives;
}

std::string csp_to_string(const CspDirectives& directives) {
    std::string out;
    for (const CspDirective& d : directives) {
        if (!out.empty()) out.append("; ");
        out.append(d.name);
        for (const std::string& s : d.sources) out.append(" ").append(s);
    }
    return out;
}

// Writes 128 random bits as a decimal number of at most 39 digits. Digits need no quoting in
// either an HTML attribute or the policy.
std::string make_csp_nonce() {
    // sodium_init returns 1 when it has already run and -1 on failure, so both 0 and 1 mean ready.
    // The static runs it once, even with several threads calling.
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw std::runtime_error("the system's random source is not available");
    std::array<unsigned char, 16> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    __extension__ using u128 = unsigned __int128;
    u128 n = 0;
    for (auto it = bytes.rbegin(); it != bytes.rend(); ++it) n = (n << 8) | *it;  // little-endian
    std::string digits;
    // The body runs at least once, so that zero gives "0" rather than an empty nonce. Digits come
    // out lowest first, which is why they are reversed.
    do {
        digits.push_back(static_cast<char>('0' + static_cast<int>(n % 10)));
        n /= 10;
    } while (n != 0);
    std::reverse(digits.begin(), digits.end());
    return digits;
}

// Replaces every `token` in the page with one fresh nonce and allows that nonce, along with the
// given hashes, in the named directive. Page and directives change together; a nonce in just one
// of them would leave the inline code blocked.
void insert_csp_nonce(std::string& page, std::string_view token, CspDirectives& directives,
                      std::string_view directive, std::span<const std::string_view> sources) {
    std::optional<std::string> nonce;
    if (!token.empty() && page.find(token) != std::string::npos) {
        nonce = make_csp_nonce();
        std::string out;
        out.reserve(page.size());
        std::size_t pos = 0;
        // Copies the text before each hit, then the nonce, and resumes behind the token, so
        // inserted text is not searched again.
        for (std::size_t hit; (hit = page.find(token, pos)) != std::string::npos; pos = hit + token.size())
            out.append(page, pos, hit - pos).append(*nonce);
        out.append(page, pos);
        page = std::move(out);
    }
    // With nothing to allow, the policy must stay as it is: even a bare new directive would take
    // over from default-src for its kind of content.
    if (!nonce && sources.empty()) return;

    // The first entry of that name is used, which is also the one browsers obey when a directive
    // is repeated.
    auto it = std::find_if(directives.begin(), directives.end(),
                           [&](const CspDirective& d) { return d.name == directive; });
    if (it == directives.end()) it = directives.insert(directives.end(), CspDirective{std::string(directive), {}});
    auto& list = it->sources;
    // Once this directive exists, default-src no longer covers such content, so the page's own
    // origin has to be listed here.
    if (std::find(list.begin(), list.end(), "'self'") == list.end()) list.emplace_back("'self'");
    if (nonce) list.push_back("'nonce-" + *nonce + "'");
    list.insert(list.end(), sources.begin(), sources.end());
}

// Picks the type in three steps: a deciding extension, then the content's signature, then the
// extension's fallback or "text/html". An "a.mp4" that starts with the WebM signature is thus
// "video/webm", while one without a known signature is "video/mp4".
std::string_view asset_mime_type(std::string_view bytes, std::string_view path) {
    std::size_t dot = path.rfind('.');
    // Without a dot the whole path is taken as the extension, so a path of just "css" matches the
    // css row.
    std::string ext(dot == std::string_view::npos ? path : path.substr(dot + 1));
    std::transform(ext.begin(), ext.end(), ext.begin(), ascii_lower);

    struct Row {
        std::string_view ext, type;
        bool decides;  // the extension alone settles the type
    };
    static constexpr std::array<Row, 16> kTable = {{
        {"css", "text/css", true},        {"less", "text/css", true},
        {"sass", "text/css", true},       {"styl", "text/css", true},
        {"csv", "text/csv", true},        {"html", "text/html", true},
        {"js", "text/javascript", true},  {"mjs", "text/javascript", true},
        {"json", "application/json", true}, {"jsonld", "application/ld+json", true},
        {"svg", "image/svg+xml", true},   {"txt", "text/plain", true},
        {"ico", "image/vnd.microsoft.icon", false}, {"mp4", "video/mp4", false},
        {"rtf", "application/rtf", false}, {"bin", "application/octet-stream", false},
    }};
    const Row* row = nullptr;
    for (const Row& r : kTable)
        if (r.ext == ext) row = &r;
    if (row && row->decides) return row->type;

    // No signature of the sniffer yields "text/plain", which would never be taken.
    if (std::string_view sniffed = sniff(bytes); !sniffed.empty()) return sniffed;
    return row ? row->type : "text/html";
}

wshell::Result<ResolvedAsset> resolve_asset(const Archive& archive, const wshell::SecurityConfig& security, std::string_view path,
                          const AssetLog& log) {
    // One trailing slash goes, so "/docs/" is looked up like "/docs", and "/" becomes empty and
    // means the start page.
    if (path.ends_with('/')) path.remove_suffix(1);
    // UTF-8 is repaired after percent-decoding, because the decoding itself can produce invalid
    // bytes.
    std::string p = wshell::to_valid_utf8(wshell::percent_decode(path));
    if (p.empty())
        p = "index.html";
    else if (p.front() == '/')
        p.erase(0, 1);

    // The order is the preference: "docs" tries /docs, /docs.html and /docs/index.html, and the
    // start page answers for paths that match nothing.
    const std::array<std::string, 4> candidates = {asset_key(p), asset_key(p + ".html"),
                                                   asset_key(p + "/index.html"), "/index.html"};
    std::optional<std::string> bytes;
    std::size_t found = 0;
    for (; found < candidates.size(); ++found) {
        // An entry that exists but does not decode counts as absent too, and the next candidate is
        // tried.
        if ((bytes = archive_get(archive, candidates[found]))) break;
        if (found + 1 < candidates.size())
            write_log(log, Level::Debug,
                      "asset " + candidates[found] + " not found; trying " + candidates[found + 1]);
    }
    if (!bytes) {
        write_log(log, Level::Error, "asset not found: " + p + " (the start page /index.html is missing too)");
        return wshell::fail("asset not found: " + p);
    }

    ResolvedAsset asset;
    const std::string& key = candidates[found];
    // Tests the key that was found, not the requested path, so "/docs" served from /docs.html is
    // handled as a page.
    if (key.ends_with(".html")) {
        asset.bytes = wshell::is_valid_utf8(*bytes) ? std::move(*bytes) : wshell::to_valid_utf8(*bytes);
        if (security.csp) {
            CspDirectives directives = parse_csp(*security.csp);
            std::vector<std::string_view> scripts, styles;
            for (const HashSource& h : archive_script_hashes(archive, key))
                (h.kind == HashKind::Script ? scripts : styles).push_back(h.text);
            const auto& off = security.disable_csp_completion;
            // A "*" in the list turns completion off for both directives; a name turns off just
            // that one. The page's tokens are then left as they are.
            auto enabled = [&](std::string_view d) {
                return std::find(off.begin(), off.end(), "*") == off.end() &&
                       std::find(off.begin(), off.end(), d) == off.end();
            };
            // Each call draws its own nonce, so scripts and styles do not share one. Both calls
            // must come before the policy is turned into text.
            if (enabled("script-src")) insert_csp_nonce(asset.bytes, kScriptNonceToken, directives, "script-src", scripts);
            if (enabled("style-src")) insert_csp_nonce(asset.bytes, kStyleNonceToken, directives, "style-src", styles);
            asset.csp = csp_to_string(directives);
        }
    } else {
        asset.bytes = std::move(*bytes);
    }
    // Uses the requested path, so "about" served from /about.html has no known extension and is
    // typed by its content.
    asset.mime_type = asset_mime_type(asset.bytes, p);
    return asset;
}

wshell::AssetResponse serve_asset(const Archive& archive, const wshell::SecurityConfig& security,
                                  std::string_view uri, const AssetLog& log) {
    // Query and fragment are cut before percent-decoding, so an encoded "%3F" stays part of the
    // path.
    uri = uri.substr(0, uri.find_first_of("?#"));
    // An address that does not begin with the origin gives an empty path, which resolves to the
    // start page.
    std::string_view path = uri.starts_with(wshell::kOrigin) ? uri.substr(wshell::kOrigin.size()) : "";

    wshell::AssetResponse response;
    response.headers.emplace_back("Access-Control-Allow-Origin", wshell::kOrigin);
    // Added before the lookup, so failure responses carry the configured headers as well.
    response.headers.insert(response.headers.end(), security.headers.begin(), security.headers.end());

    auto asset = resolve_asset(archive, security, path, log);
    if (!asset) {
        response.status = 500;
        response.headers.emplace_back("Content-Type", "text/plain");
        response.body = asset.error();
        return response;
    }
    response.status = 200;
    response.headers.emplace_back("Content-Type", asset->mime_type);
    // Set just for HTML pages under a configured policy; other assets leave `csp` empty.
    if (asset->csp) response.headers.emplace_back("Content-Security-Policy", std::move(*asset->csp));
    response.body = std::move(asset->bytes);
    return response;
}

}  // namespace vlt
