// The asset protocol over the fixture front end in data/archive, turned into
// this executable's builtin_archive() by the real build step.

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <thread>

#include "lib/assets.h"
#include "wshell/text.h"
#include "compress.h"

using namespace std::string_literals;
using wshell::logging::Level;

namespace {

const vlt::Archive kArchive{vlt::builtin_archive()};

// The configured policy's shape: seven directives, script-src with hash sources.
const std::string kCsp =
    "default-src 'self'; media-src 'self' blob:; script-src 'self' 'sha256-AAA=' 'sha256-BBB='; "
    "style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; font-src 'self' data:; "
    "connect-src 'self' ipc: http://ipc.localhost";

// Without arguments this gives kCsp with completion on. A csp of nullopt means no configured
// policy; off lists the directives whose sources must stay as configured, with "*" for the lot.
wshell::SecurityConfig security(std::optional<std::string> csp = kCsp, std::vector<std::string> off = {}) {
    wshell::SecurityConfig s;
    s.csp = std::move(csp);
    s.disable_csp_completion = std::move(off);
    return s;
}

struct Logged {
    std::vector<std::pair<Level, std::string>> lines;
    // The returned function holds this, so the Logged must live for as long as the function is
    // called. Logged().sink() written inside a call works because the temporary lasts until the
    // end of the full expression.
    vlt::AssetLog sink() {
        return [this](Level l, const std::string& m) { lines.emplace_back(l, m); };
    }
};

// Gives a visible marker for an unknown key, so that a wrong key in a table fails a comparison
// instead of raising an exception.
std::string stored(std::string_view key) { return vlt::archive_get(kArchive, key).value_or("<missing>"); }

// What a request answered by this entry carries, when no nonce is made.
std::string body_of(std::string_view key) { return key.ends_with(".html") ? wshell::to_valid_utf8(stored(key)) : stored(key); }

std::vector<std::string> global_sources() {
    std::vector<std::string> out;
    for (auto h : vlt::builtin_archive().script_hashes) out.emplace_back(h);
    return out;
}

// A page's own sources are a slice of one shared list: first = 3 and count = 2 would give the
// items 3 and 4. A key without a page entry gives an empty list.
std::vector<std::string> page_sources(std::string_view key) {
    std::vector<std::string> out;
    for (const auto& p : vlt::builtin_archive().pages)
        if (p.key == key)
            for (const auto& s : vlt::builtin_archive().page_sources.subspan(p.first, p.count)) out.emplace_back(s.text);
    return out;
}

// Takes the first directive of that name. The marker tells a missing directive from one without
// sources, which gives an empty list.
std::vector<std::string> directive(const std::string& csp, const std::string& name) {
    for (const auto& d : vlt::parse_csp(csp))
        if (d.name == name) return d.sources;
    return {"<absent>"};
}

// Names are compared in their exact letter case; the marker lets a test demand that a header is
// absent.
std::string header(const wshell::AssetResponse& r, std::string_view name) {
    for (const auto& [k, v] : r.headers)
        if (k == name) return v;
    return "<absent>";
}

// The values of every <style nonce="..."> in a page.
std::vector<std::string> style_nonces(const std::string& page) {
    std::vector<std::string> out;
    const std::string open = "<style nonce=\"";
    for (std::size_t at = page.find(open); at != std::string::npos; at = page.find(open, at + 1)) {
        // For <style nonce="42"> found at 0, open is 14 characters long, so begin is 14; the
        // closing quote is at 16 and the 2 characters between them are taken.
        std::size_t begin = at + open.size();
        out.push_back(page.substr(begin, page.find('"', begin) - begin));
    }
    return out;
}

// The decimal number of a "'nonce-N'" source, or "" when it is not one.
std::string nonce_of(const std::string& src) {
    if (!src.starts_with("'nonce-") || !src.ends_with("'")) return "";
    // 7 skips 'nonce- with its quote, and 8 leaves out the closing quote as well: 'nonce-42' has
    // 10 characters, which leaves the 2 of "42". The check above guarantees at least 8 characters,
    // so the subtraction cannot wrap; 'nonce-' leaves an empty number, which is refused next.
    std::string n = src.substr(7, src.size() - 8);
    bool digits = !n.empty() && n.size() <= 39 && std::all_of(n.begin(), n.end(), [](char c) { return c >= '0' && c <= '9'; });
    return digits ? n : "";
}

}  // namespace

// The fallbacks, the path rules and bad input: which entry answers, with which
// type, after how many misses.
TEST(ResolveAsset, FindsTheEntry) {
    struct Row {
        const char* name;
        std::string path;
        std::string key;  // entry whose text is the body
        std::string mime;
        // The candidates are the path itself, the path with .html, the path with /index.html and
        // then the start page. So 0 is a direct hit, 1 a page named without its extension, 2 a
        // folder's page and 3 the last resort.
        std::size_t misses;
    };
    // The number of misses separates rows that get the same answer: /build/../index.html ends at
    // the start page after 3 misses, where folding the .. would give a direct hit with 0. In the
    // same way %00 stays part of the path and does not cut it down to /index.html. Literals such
    // as "\xE9" "clair.png" are split because the c would be read as one more hex digit.
    const std::vector<Row> rows = {
        {"empty path", "", "/index.html", "text/html", 0},
        {"root", "/", "/index.html", "text/html", 0},
        {"start page", "/index.html", "/index.html", "text/html", 0},
        {"no leading slash", "index.html", "/index.html", "text/html", 0},
        {"folder with slash", "/aide/fr/", "/aide/fr/index.html", "text/html", 2},
        {"folder", "/aide/fr/un-chapitre", "/aide/fr/un-chapitre/index.html", "text/html", 2},
        {"page without .html", "/aide/fr/un-chapitre/une-section/une-page",
         "/aide/fr/un-chapitre/une-section/une-page.html", "text/html", 1},
        {"%2F is a slash", "/build%2Fworker.js", "/build/worker.js", "text/javascript", 0},
        {"%2f too", "/build%2fworker.js", "/build/worker.js", "text/javascript", 0},
        {"doubled slashes", "//build//worker.js", "/build/worker.js", "text/javascript", 0},
        {"backslashes", "/build\\worker.js", "/build/worker.js", "text/javascript", 0},
        {"dot components", "/./build/./worker.js", "/build/worker.js", "text/javascript", 0},
        {"missing script: start page typed as script", "/build/missing.js", "/index.html", "text/javascript", 3},
        {"keys are case-sensitive", "/INDEX.HTML", "/index.html", "text/html", 3},
        {"letters as stored", "/build/Figure.svg", "/build/Figure.svg", "image/svg+xml", 0},
        {".. stays a component", "/build/../index.html", "/index.html", "text/html", 3},
        {"encoded ..", "/%2e%2e/%2e%2e/index.html", "/index.html", "text/html", 3},
        {"UTF-8 escapes", "/aide/images/%C3%A9clair.png", "/aide/images/\xC3\xA9" "clair.png", "image/png", 0},
        {"raw UTF-8", "/aide/images/\xC3\xA9" "clair.png", "/aide/images/\xC3\xA9" "clair.png", "image/png", 0},
        // The start page answers with its own signature: the extension does not decide.
        {"invalid UTF-8 escape", "/aide/images/%E9clair.png", "/index.html", "text/html", 3},
        {"invalid raw UTF-8", "/aide/images/\xE9" "clair.png", "/index.html", "text/html", 3},
        {"stray percent", "/build/100%", "/index.html", "text/html", 3},
        {"broken escapes", "/build/%zz%4", "/index.html", "text/html", 3},
        {"escaped NUL", "/index.html%00", "/index.html", "text/html", 3},
        {"very long path", "/" + std::string(200000, 'a') + ".js", "/index.html", "text/javascript", 3},
        {"many separators", std::string(100000, '/') + "index.html", "/index.html", "text/html", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Logged log;
        auto got = vlt::resolve_asset(kArchive, security(), r.path, log.sink());
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(got->bytes, body_of(r.key));
        EXPECT_EQ(got->mime_type, r.mime);
        // The policy goes with the entry that answers, not with the type: a missing script
        // answered by the start page carries one although it is typed text/javascript.
        EXPECT_EQ(got->csp.has_value(), r.key.ends_with(".html"));
        ASSERT_EQ(log.lines.size(), r.misses);
        // A fallback is normal as long as something answers, hence Debug; a request that finds
        // nothing ends with an Error line, as NoStartPage shows.
        for (const auto& [level, text] : log.lines) EXPECT_EQ(level, Level::Debug);
    }
}

TEST(ResolveAsset, MissLinesNameThePathAndTheNextCandidate) {
    Logged log;
    (void)vlt::resolve_asset(kArchive, security(), "/aide/fr/un-chapitre", log.sink());
    // Two misses, two lines: the hit on the folder's index.html writes none. The test stops here
    // on another count, since the lines are indexed next.
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0].second, "asset /aide/fr/un-chapitre not found; trying /aide/fr/un-chapitre.html");
    EXPECT_EQ(log.lines[1].second,
              "asset /aide/fr/un-chapitre.html not found; trying /aide/fr/un-chapitre/index.html");
}

// Without a start page the request fails: one debug line per fallback, then
// the error line, and a 500 answer naming the path.
TEST(ServeAsset, NoStartPage) {
    // An archive with a single stylesheet, made by hand because the built one has a start page
    // that would answer. The tables point at blob and do not copy it, so it must live as long as
    // archive.
    const std::string blob = compress("body {}");
    const std::array entries = {vlt::ArchiveEntry{"/a.css", 0, blob.size()}};
    vlt::ArchiveTables t;
    t.blob = reinterpret_cast<const unsigned char*>(blob.data());
    t.blob_size = blob.size();
    t.entries = entries;
    const vlt::Archive archive(t);

    Logged log;
    wshell::AssetResponse r = vlt::serve_asset(archive, security(), "vlt://localhost/build/x.js?v=1", log.sink());
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(r.body, "asset not found: build/x.js");
    EXPECT_EQ(header(r, "Content-Type"), "text/plain");
    EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), "vlt://localhost");
    EXPECT_EQ(header(r, "Content-Security-Policy"), "<absent>");
    // The path, its .html form and its /index.html form each write a line naming the next
    // candidate; the miss of the start page itself is the fourth line, the error.
    ASSERT_EQ(log.lines.size(), 4u);
    EXPECT_EQ(log.lines[2].second, "asset /build/x.js/index.html not found; trying /index.html");
    EXPECT_EQ(log.lines[3].first, Level::Error);
    EXPECT_NE(log.lines[3].second.find("build/x.js"), std::string::npos);

    EXPECT_EQ(vlt::serve_asset(archive, security(), "vlt://localhost/a.css").status, 200);
}

TEST(ServeAsset, RequestUris) {
    struct Row {
        const char* name;
        std::string uri;
        std::string key;
        std::string mime;
    };
    const std::vector<Row> rows = {
        {"origin only", "vlt://localhost", "/index.html", "text/html"},
        {"root", "vlt://localhost/", "/index.html", "text/html"},
        {"query", "vlt://localhost/index.html?debug=1", "/index.html", "text/html"},
        {"fragment", "vlt://localhost/index.html#haut", "/index.html", "text/html"},
        {"fragment then query", "vlt://localhost/build/style.css#a?b", "/build/style.css", "text/css"},
        {"query holds a path", "vlt://localhost/?/build/style.css", "/index.html", "text/html"},
        {"other origin", "https://example.com/build/style.css", "/index.html", "text/html"},
        {"other scheme, same host", "http://localhost/build/style.css", "/index.html", "text/html"},
        {"not a URI", "\xFF\xFE", "/index.html", "text/html"},
        {"help page", "vlt://localhost/aide/fr/", "/aide/fr/index.html", "text/html"},
    };
    wshell::SecurityConfig sec = security();
    sec.headers = {{"X-Content-Type-Options", "nosniff"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Logged log;
        wshell::AssetResponse got = vlt::serve_asset(kArchive, sec, r.uri, log.sink());
        EXPECT_EQ(got.status, 200);
        EXPECT_EQ(got.body, body_of(r.key));
        EXPECT_EQ(header(got, "Content-Type"), r.mime);
        EXPECT_EQ(header(got, "Access-Control-Allow-Origin"), "vlt://localhost");
        EXPECT_EQ(header(got, "X-Content-Type-Options"), "nosniff");
        EXPECT_EQ(header(got, "Content-Security-Policy") != "<absent>", r.key.ends_with(".html"));
    }
}

// script-src: the configured sources, the global list, the page's own; 'self' once.
TEST(PagePolicy, ScriptSources) {
    const std::vector<std::string> configured = {"'self'", "'sha256-AAA='", "'sha256-BBB='"};
    struct Row {
        const char* name;
        // The path asked for, while page_key is the page whose bytes answer: /build/nope.js gets
        // the start page and so must get the sources of that page.
        std::string path;
        std::string page_key;
        std::optional<std::string> csp;
        // The sources expected ahead of the archive's. Where no script-src is configured, the one
        // created starts with 'self'; a 'self' already present keeps its place and is not added
        // again.
        std::vector<std::string> configured;
    };
    const std::vector<Row> rows = {
        {"start page", "/", "/index.html", kCsp, configured},
        {"help page", "/aide/fr/index.html", "/aide/fr/index.html", kCsp, configured},
        {"missing .js answered by the start page", "/build/nope.js", "/index.html", kCsp, configured},
        {"policy without script-src", "/aide/fr/", "/aide/fr/index.html", "default-src 'self'", {"'self'"}},
        {"'self' not first", "/", "/index.html", "script-src 'sha256-AAA=' 'self'", {"'sha256-AAA='", "'self'"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto got = vlt::resolve_asset(kArchive, security(r.csp), r.path, Logged().sink());
        ASSERT_TRUE(got && got->csp);
        std::vector<std::string> expected = r.configured;
        for (const auto& s : global_sources()) expected.push_back(s);
        for (const auto& s : page_sources(r.page_key)) expected.push_back(s);
        EXPECT_EQ(directive(*got->csp, "script-src"), expected);
        // These pages have no style element to mark, so no nonce may turn up in their policy.
        EXPECT_EQ(got->csp->find("'nonce-"), std::string::npos);
        if (r.csp == kCsp) {
            EXPECT_EQ(directive(*got->csp, "style-src"), directive(kCsp, "style-src"));
        }
    }
    // Fixed counts keep the comparisons above from passing on lists that are empty on both sides.
    EXPECT_EQ(global_sources().size(), 3u);
    EXPECT_EQ(page_sources("/aide/fr/index.html").size(), 3u);
}

// A 404 page's style nonce: the same number in the header and every
// placeholder of one response, a new one in the next response.
TEST(PagePolicy, StyleNonce) {
    std::vector<std::string> seen;
    // Asking twice for the same page shows that the number belongs to the response and not to the
    // page; /aide/en/404 reaches its page through the .html fallback.
    for (const char* path : {"/aide/fr/404.html", "/aide/fr/404.html", "/aide/en/404"}) {
        SCOPED_TRACE(path);
        auto got = vlt::resolve_asset(kArchive, security(), path, Logged().sink());
        ASSERT_TRUE(got && got->csp);
        auto style = directive(*got->csp, "style-src");
        ASSERT_EQ(style.size(), 3u) << *got->csp;
        EXPECT_EQ(style[0], "'self'");
        EXPECT_EQ(style[1], "'unsafe-inline'");
        const std::string in_header = nonce_of(style[2]);
        ASSERT_FALSE(in_header.empty()) << style[2];
        auto in_body = style_nonces(got->bytes);
        ASSERT_FALSE(in_body.empty());
        for (const auto& n : in_body) EXPECT_EQ(n, in_header);
        EXPECT_EQ(got->bytes.find("__SHELL_"), std::string::npos);
        // The 3 configured sources and the global ones: the 404 pages have no inline scripts of
        // their own to add.
        EXPECT_EQ(directive(*got->csp, "script-src").size(), 3 + global_sources().size());
        seen.push_back(in_header);
    }
    EXPECT_EQ(style_nonces(vlt::resolve_asset(kArchive, security(), "/aide/en/404.html")->bytes).size(), 2u);
    // unique compares neighbours, so the sort must come first; it returns the end iterator when no
    // number repeats.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
}

TEST(PagePolicy, ConfigurationVariants) {
    struct Row {
        const char* name;
        std::optional<std::string> csp;
        std::vector<std::string> off;
        // True where no nonce is made: without a policy, or with style-src completion off, the
        // page goes out with the literal placeholder still in it.
        bool placeholder_kept;
        std::optional<std::vector<std::string>> style;  // style-src of the answer; nullopt: no policy
        bool script_completed;
    };
    // "<nonce>" stands for the number that changes with each response; the loop swaps it in before
    // comparing.
    const std::vector<std::string> nonce = {"'self'", "'unsafe-inline'", "<nonce>"};
    // The two completions work apart from each other: with script-src off the page still gets its
    // nonce, with style-src off the script hashes are still added, and "*" stops both. When the
    // policy has just default-src 'self', the style-src created for the page holds 'self' and the
    // nonce.
    const std::vector<Row> rows = {
        {"no policy: page unchanged", std::nullopt, {}, true, std::nullopt, false},
        {"style-src created when absent", "default-src 'self'", {}, false, std::vector<std::string>{"'self'", "<nonce>"}, true},
        {"style completion off", kCsp, {"style-src"}, true, directive(kCsp, "style-src"), true},
        {"script completion off", kCsp, {"script-src"}, false, nonce, false},
        {"all completion off", kCsp, {"*"}, true, directive(kCsp, "style-src"), false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto got = vlt::resolve_asset(kArchive, security(r.csp, r.off), "/aide/fr/404.html", Logged().sink());
        ASSERT_TRUE(got);
        EXPECT_EQ(got->bytes.find("__SHELL_STYLE_NONCE__") != std::string::npos, r.placeholder_kept);
        ASSERT_EQ(got->csp.has_value(), r.style.has_value());
        if (!r.style) continue;
        auto style = directive(*got->csp, "style-src");
        std::replace_if(style.begin(), style.end(), [](const std::string& s) { return s.starts_with("'nonce-"); },
                        "<nonce>");
        EXPECT_EQ(style, *r.style);
        // More than 3 fits both shapes of policy: kCsp has 3 script sources of its own, so a
        // fourth means that hashes were added, and a script-src made from default-src 'self' has
        // 'self' and the 3 global hashes, 4 together.
        EXPECT_EQ(directive(*got->csp, "script-src").size() > 3, r.script_completed);
    }
}

TEST(PagePolicy, ParseAndWrite) {
    struct Row {
        const char* name;
        std::string policy, written;
    };
    // Writing puts one blank between sources and "; " between directives, with no semicolon at the
    // end, and drops empty directives. kCsp already has this form, so it must come back unchanged.
    const std::vector<Row> rows = {
        {"configured policy", kCsp, kCsp},
        {"extra spaces and empty directives", "  default-src   'self' ;; img-src data: ;", "default-src 'self'; img-src data:"},
        {"name only", "upgrade-insecure-requests", "upgrade-insecure-requests"},
        {"empty", "", ""},
    };
    for (const Row& r : rows) EXPECT_EQ(vlt::csp_to_string(vlt::parse_csp(r.policy)), r.written) << r.name;
}

// HTML pages and decoded paths: every ill-formed part becomes one U+FFFD.
TEST(Text, Utf8Lossy) {
    const std::string R = "\xEF\xBF\xBD";
    struct Row {
        const char* name;
        std::string in, out;
    };
    // A sequence that was well formed up to where it broke off counts as one part, so E2 82 gives
    // one U+FFFD. C0 cannot start a character, ED cannot be followed by A0, nor F4 by 90, so there
    // each byte is a part of its own and ED A0 80 gives three. "\x98" "A" is split because A is a
    // hex digit.
    const std::vector<Row> rows = {
        {"ASCII", "abc", "abc"},
        {"valid 2, 3, 4 bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"Latin-1 byte", "caf\xE9!", "caf" + R + "!"},
        {"overlong", "\xC0\x80", R + R},
        {"surrogate", "\xED\xA0\x80", R + R + R},
        {"cut short at the end", "a\xE2\x82", "a" + R},
        {"cut short before ASCII", "\xF0\x9F\x98" "A", R + "A"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
        {"stray continuation", "\x80\xBF", R + R},
        {"NUL kept", "a\0b"s, "a\0b"s},
    };
    for (const Row& r : rows) EXPECT_EQ(wshell::to_valid_utf8(r.in), r.out) << r.name;

    // The same conversion seen through a whole request: the page must be answered with the
    // replacement character behind "caf".
    auto page = vlt::resolve_asset(kArchive, security(), "/aide/fr/latin1.html", Logged().sink());
    ASSERT_TRUE(page);
    EXPECT_NE(page->bytes.find("caf" + R), std::string::npos);
}

TEST(MimeType, TableAndSignatures) {
    // The s suffix keeps the NULs; a plain literal would end at the first one.
    const std::string png = "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s;
    const std::string html = "<!DOCTYPE html><html></html>";
    struct Row {
        const char* name;
        std::string bytes, path, type;
    };
    // The rows show an order of decision. Some extensions beat the content: PNG bytes in b.json
    // stay application/json. Next comes the signature, which beats the other known extensions: PNG
    // bytes in b.ico are image/png. Those extensions decide when no signature fits, as for b.mp4
    // with plain text, and text/html takes the rest. RIFF files are told apart by the word at byte
    // 8. Rows without the s suffix end at their first NUL, so the gzip row tests three bytes.
    const std::vector<Row> rows = {
        {"css", "", "a/b.css", "text/css"},
        {"less", "", "b.less", "text/css"},
        {"sass", "", "b.sass", "text/css"},
        {"styl", "", "b.styl", "text/css"},
        {"csv", "", "b.csv", "text/csv"},
        {"html", "", "b.html", "text/html"},
        {"js", "", "b.js", "text/javascript"},
        {"mjs", "", "b.mjs", "text/javascript"},
        {"json", "", "b.json", "application/json"},
        {"jsonld", "", "b.jsonld", "application/ld+json"},
        {"svg", "", "b.svg", "image/svg+xml"},
        {"txt", "", "b.txt", "text/plain"},
        {"upper-case extension", "", "B.SVG", "image/svg+xml"},
        {"the table decides over the content", png, "b.json", "application/json"},
        {"last dot counts", "", "b.min.js", "text/javascript"},
        {"ico by table", "plain", "b.ico", "image/vnd.microsoft.icon"},
        {"mp4 by table", "plain", "b.mp4", "video/mp4"},
        {"rtf by table", "plain", "b.rtf", "application/rtf"},
        {"bin", "plain", "b.bin", "application/octet-stream"},
        {"source map", "{\"version\":3}", "b.js.map", "text/html"},
        {"no extension", "outils\n", "aide/outils/marker", "text/html"},
        {"empty", "", "b.woff2", "text/html"},
        {"PNG", png, "b.dat", "image/png"},
        {"PNG under another extension", png, "b.ico", "image/png"},
        {"GIF87a", "GIF87a....", "b", "image/gif"},
        {"GIF89a", "GIF89a....", "b.gif", "image/gif"},
        {"ICO", "\0\0\1\0\1\0"s, "favicon.ico", "image/vnd.microsoft.icon"},
        {"JPEG", "\xFF\xD8\xFF\xE0", "b.jpg", "image/jpeg"},
        {"WebP", "RIFF\x10\0\0\0WEBPVP8 "s, "b.webp", "image/webp"},
        {"WAV", "RIFF\x10\0\0\0WAVEfmt "s, "b.wav", "audio/wav"},
        {"WEBP without RIFF", "XXXX\x10\0\0\0WEBPVP8 "s, "b.bin", "application/octet-stream"},
        {"WOFF", "wOFF\0\1\0\0"s, "b.woff", "application/font-woff"},
        {"WOFF2", "wOF2\0\1\0\0"s, "b.woff2", "application/font-woff"},
        {"TrueType", "\0\1\0\0\0\x10"s, "b.ttf", "application/font-sfnt"},
        {"OpenType", "OTTO\0\x10"s, "b.otf", "application/font-sfnt"},
        {"HTML over the table", html, "b.rtf", "text/html"},
        {"HTML after spaces, any case", "\r\n  <HtMl lang=fr>", "b.mp4", "text/html"},
        {"XML", "<?xml version=\"1.0\"?><urlset/>", "sitemap.xml", "text/xml"},
        {"PDF", "%PDF-1.7", "b.pdf", "application/pdf"},
        {"zip", "PK\3\4", "b.zip", "application/zip"},
        {"gzip", "\x1F\x8B\x08\0", "b.gz", "application/gzip"},
        {"ogg", "OggS\0", "b.ogg", "audio/ogg"},
        {"mp3 with tag", "ID3\4", "b.mp3", "audio/mpeg"},
        {"mp3 frame", "\xFF\xFB\x90", "b.mp3", "audio/mpeg"},
        {"flac", "fLaC", "b.flac", "audio/x-flac"},
        {"mp4 by content", "\0\0\0\x18" "ftypmp42"s, "b.mov", "video/mp4"},
        {"webm", "\x1A\x45\xDF\xA3", "b.webm", "video/webm"},
        {"<a needs a terminator", "<abbr>", "b.ico", "image/vnd.microsoft.icon"},
        {"plain text", "hello", "b.xyz", "text/html"},
    };
    for (const Row& r : rows) EXPECT_EQ(vlt::asset_mime_type(r.bytes, r.path), r.type) << r.name;
}

// Each fixture file as the program serves it.
TEST(MimeType, FixtureFiles) {
    struct Row {
        std::string path, type;
    };
    const std::vector<Row> rows = {
        {"/build/app-D4x9.js", "text/javascript"}, {"/build/app-D4x9.js.map", "text/html"},
        {"/build/style.css", "text/css"},          {"/build/Figure.svg", "image/svg+xml"},
        {"/build/image.png", "image/png"},         {"/build/anim.gif", "image/gif"},
        {"/build/font.woff", "application/font-woff"}, {"/build/font.woff2", "application/font-woff"},
        {"/aide/katex/KaTeX_Main-Regular.ttf", "application/font-sfnt"},
        {"/aide/favicon.ico", "image/vnd.microsoft.icon"}, {"/aide/sitemap.xml", "text/xml"},
        {"/aide/search-fr.json", "application/json"},  {"/aide/outils/marker", "text/html"},
        {"/build/data.bin", "application/octet-stream"}, {"/.gitattributes", "text/html"},
    };
    for (const Row& r : rows) {
        auto got = vlt::serve_asset(kArchive, security(), "vlt://localhost" + r.path);
        EXPECT_EQ(got.status, 200) << r.path;
        EXPECT_EQ(header(got, "Content-Type"), r.type) << r.path;
        // The stored bytes must come back unchanged even where the type is text/html, as for the
        // .js.map entry.
        EXPECT_EQ(got.body, stored(r.path)) << r.path;
    }
}

// Requests run on several workers at once over the shared tables.
TEST(ServeAsset, ConcurrentRequests) {
    std::vector<std::string> uris;
    for (const auto& e : vlt::builtin_archive().entries) uris.push_back("vlt://localhost" + std::string(e.key));
    std::vector<std::string> expected;
    // Answers taken one after the other, before the threads start, are the reference for the
    // workers.
    for (const auto& u : uris) expected.push_back(vlt::serve_asset(kArchive, security(), u).body);

    // One counter for each worker, so the threads write to different elements and need no lock.
    std::vector<int> mismatches(8, 0);
    std::vector<std::thread> workers;
    // w is captured by value because the loop changes it while earlier threads run; the rest is
    // captured by reference and lives until after the joins.
    for (std::size_t w = 0; w < mismatches.size(); ++w)
        workers.emplace_back([&, w] {
            for (int round = 0; round < 20; ++round)
                for (std::size_t i = 0; i < uris.size(); ++i) {
                    std::string body = vlt::serve_asset(kArchive, security(), uris[i]).body;
                    // Pages with a nonce differ only by it.
                    if (body != expected[i] && expected[i].find("nonce=") == std::string::npos) ++mismatches[w];
                }
        });
    // Joining makes the workers' counts visible to the check below and ends the threads before the
    // locals they refer to go away.
    for (auto& t : workers) t.join();
    EXPECT_EQ(mismatches, std::vector<int>(mismatches.size(), 0));
}
