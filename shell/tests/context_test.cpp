// The application context as the generated code builds it: the values of the
// configuration record where a slip would hurt, the update key, the
// permission tables, the default window icon and the asset wiring.
#include <gtest/gtest.h>
#include <sodium.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "lib/archive.h"
#include "lib/context.h"
#include "lib/icon.h"
#include "wshell/logging.h"

namespace {

class ContextTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { context_ = new wshell::Context(vlt::generated_context(vlt::builtin_archive())); }
    static void TearDownTestSuite() { delete context_; }
    static const wshell::Context& ctx() { return *context_; }
    static inline wshell::Context* context_ = nullptr;
};

// Cuts a text at every separator and keeps empty parts, so the result has at least one element:
// "a; b" cut at "; " gives "a" and "b", and a text without separator comes back whole. The
// separator must not be empty, or the search would never advance.
std::vector<std::string> split(const std::string& text, const std::string& sep) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(sep, start)) != std::string::npos; start = at + sep.size())
        parts.push_back(text.substr(start, at - start));
    // Adds what follows the last separator, which is an empty part if the text ends with one.
    parts.push_back(text.substr(start));
    return parts;
}

// Checks the names and the version, which the context holds twice: as text in the configuration
// and as parsed numbers in the package. Both must say the same.
TEST_F(ContextTest, IdentityAndPackage) {
    const auto& c = ctx().config;
    const auto& p = ctx().package;
    EXPECT_EQ(c.product_name, "Veltrisca");
    EXPECT_EQ(c.version, "10.0.4");
    // The product name and the dot before it take 10 of the 22 characters, which leaves 12 for the
    // domain.
    EXPECT_EQ(c.identifier.size(), 22u) << c.identifier;
    // Reverse domain (at least two labels) and the product name.
    EXPECT_TRUE(std::regex_match(c.identifier, std::regex(R"([a-z0-9-]+(\.[a-z0-9-]+)+\.Veltrisca)"))) << c.identifier;
    EXPECT_EQ(p.name, "Veltrisca");
    EXPECT_EQ(p.description, "Veltrisca");
    EXPECT_EQ(p.crate_name, "veltrisca");
    EXPECT_FALSE(p.authors.empty());
    EXPECT_EQ(p.version.major, 10u);
    EXPECT_EQ(p.version.minor, 0u);
    EXPECT_EQ(p.version.patch, 4u);
    EXPECT_EQ(p.version.pre, "");
    EXPECT_EQ(p.version.build, "");
}

// Pins the settings of the only window, including those expected to be unset or off, so a changed
// default shows up too.
TEST_F(ContextTest, MainWindow) {
    // Must hold before the first element is taken on the next line.
    ASSERT_EQ(ctx().config.app.windows.size(), 1u);
    const wshell::WindowConfig& w = ctx().config.app.windows[0];
    // Each condition is worked out while the table is built, so one failing setting does not hide
    // the others and is reported by its name.
    struct Row {
        const char* name;
        bool ok;
    };
    const std::vector<Row> rows = {
        {"label main", w.label == "main"},
        {"created at start-up", w.create},
        {"start page", w.url == "index.html"},
        {"title", w.title == "Veltrisca"},
        {"800 by 600", w.width == 800 && w.height == 600},
        {"minimum 600 by 500", w.min_width == 600.0 && w.min_height == 500.0},
        {"no maximum", !w.max_width && !w.max_height},
        {"no position, not centred", !w.x && !w.y && !w.center},
        {"user may resize, maximize, minimize, close", w.resizable && w.maximizable && w.minimizable && w.closable},
        {"not full screen, not maximized", !w.fullscreen && !w.maximized},
        {"visible, focused, focusable", w.visible && w.focus && w.focusable},
        {"not on top, bottom or all workspaces", !w.always_on_top && !w.always_on_bottom && !w.visible_on_all_workspaces},
        {"task-bar button", !w.skip_taskbar},
        {"no capture protection", !w.content_protected},
        {"native frame with shadow, opaque", w.decorations && w.shadow && !w.transparent},
        {"no theme, no parent", !w.theme && !w.parent},
        {"native file drop on", w.drag_drop_enabled},
        {"zoom keys off", !w.zoom_hotkeys_enabled},
        {"accelerator keys on", w.browser_accelerator_keys},
        {"extensions off", !w.browser_extensions_enabled},
        {"plain HTTP scheme form", !w.use_https_scheme},
        {"scripts enabled", !w.javascript_disabled},
        {"storage kept in the default folder", !w.incognito && !w.data_directory},
        {"web view defaults", !w.user_agent && !w.additional_browser_args && !w.proxy_url && !w.devtools &&
                                  !w.background_throttling},
    };
    for (const Row& r : rows) EXPECT_TRUE(r.ok) << r.name;
}

// Takes both policies apart at "; " and checks them directive by directive. The order counts,
// because directives are compared by position.
TEST_F(ContextTest, ContentSecurityPolicies) {
    const auto& s = ctx().config.app.security;
    ASSERT_TRUE(s.csp && s.dev_csp);
    // The full length also pins spacing and separators. The seven directives add up to 342
    // characters and the six "; " between them to 12, which gives 354.
    EXPECT_EQ(s.csp->size(), 354u);
    EXPECT_EQ(s.dev_csp->size(), 250u);

    const std::vector<std::string> d = split(*s.csp, "; ");
    ASSERT_EQ(d.size(), 7u) << *s.csp;
    EXPECT_EQ(d[0], "default-src 'self'");
    EXPECT_EQ(d[1], "media-src 'self' blob:");
    const std::vector<std::string> script = split(d[2], " ");
    // The directive name, 'self' and three script hashes make five words.
    ASSERT_EQ(script.size(), 5u) << d[2];
    EXPECT_EQ(script[0] + " " + script[1], "script-src 'self'");
    // A SHA-256 digest has 32 bytes, which base64 writes as 43 characters and one "=".
    const std::regex hash_source(R"('sha256-[A-Za-z0-9+/]{43}=')");
    for (int i = 2; i < 5; ++i) {
        // 53 is two quotes, the seven characters of "sha256-" and the 44 of the digest.
        EXPECT_EQ(script[i].size(), 53u) << script[i];
        EXPECT_TRUE(std::regex_match(script[i], hash_source)) << script[i];
    }
    EXPECT_EQ(d[3], "style-src 'self' 'unsafe-inline'");
    EXPECT_EQ(d[4], "img-src 'self' data: blob:");
    EXPECT_EQ(d[5], "font-src 'self' data:");
    EXPECT_EQ(d[6], "connect-src 'self' ipc: http://ipc.localhost");

    const std::vector<std::string> dev = split(*s.dev_csp, "; ");
    ASSERT_EQ(dev.size(), 7u) << *s.dev_csp;
    // Positions 2 and 6, the script and connect directives, are left out because they differ
    // between the two policies.
    for (int i : {0, 1, 3, 4, 5}) EXPECT_EQ(dev[i], d[i]);
    // Browsers ignore 'unsafe-inline' in a list that also holds a hash, so inline scripts in
    // development depend on there being no hashes here.
    EXPECT_EQ(dev[2], "script-src 'self' 'unsafe-inline'");
    // Development adds the local server to the release list, once for HTTP and once for web
    // sockets, on the port that the build's development address uses.
    EXPECT_EQ(dev[6], d[6] + " http://localhost:8082 ws://localhost:8082");

    EXPECT_FALSE(s.freeze_prototype);
    EXPECT_TRUE(s.disable_csp_completion.empty());
    EXPECT_TRUE(s.headers.empty());
}

// Checks the development address by its parsed parts, the front-end folder, the icon list in its
// order, and three switches that must be off.
TEST_F(ContextTest, BuildBundleAndSwitches) {
    const auto& c = ctx().config;
    ASSERT_TRUE(c.build.dev_url);
    EXPECT_EQ(c.build.dev_url->scheme, "http");
    EXPECT_EQ(c.build.dev_url->host, "localhost");
    EXPECT_EQ(c.build.dev_url->port, 8082);
    EXPECT_EQ(c.build.dev_url->path, "/");
    EXPECT_EQ(c.build.dev_url->query, "debug=1");
    EXPECT_EQ(c.build.frontend_dist, "../dist/desktop");
    EXPECT_EQ(c.bundle.icons, (std::vector<std::string>{"../src/branding/desktop/icons/logoVeltrisca.png",
                                                         "../src/branding/desktop/icons/logoVeltrisca.icns",
                                                         "../src/branding/desktop/icons/logoVeltrisca.ico"}));
    EXPECT_FALSE(c.app.tray_icon);
    EXPECT_FALSE(c.app.with_global_api);
    EXPECT_FALSE(c.app.macos_private_api);
}

// Decodes base64 written without "=" padding. The buffer is as long as the text, more than the
// three quarters that decoding can fill, and is then cut to the real length.
std::string base64_decode(const std::string& text) {
    std::string out(text.size(), '\0');
    std::size_t len = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                          &len, nullptr, sodium_base64_VARIANT_ORIGINAL_NO_PADDING) != 0)
        return "<not base64>";
    // On failure the marker text is returned in place of this; at 12 characters it fails the
    // caller's length check, which prints it.
    out.resize(len);
    return out;
}

// Follows the update key through its layers: JSON text, outer base64, a two-line minisign key
// file, inner base64, and finally the binary key record.
TEST_F(ContextTest, UpdaterServiceBlock) {
    const auto& plugins = ctx().config.plugins;
    ASSERT_EQ(plugins.size(), 1u);
    EXPECT_EQ(plugins[0].first, "updater");
    const auto updater = nlohmann::json::parse(plugins[0].second);
    ASSERT_TRUE(updater.is_object());
    EXPECT_EQ(updater.size(), 2u);
    // This build names the tests' loopback address.
    EXPECT_EQ(updater.at("endpoints"), nlohmann::json::array({VLT_CONFIG_TEST_ENDPOINT}));

    const std::string pubkey = updater.at("pubkey").get<std::string>();
    // 152 characters of 6 bits are 912 bits, or exactly the 114 bytes checked below. As 114
    // divides by 3, no padding is needed.
    EXPECT_EQ(pubkey.size(), 152u);
    EXPECT_EQ(pubkey.find('='), std::string::npos);
    const std::string text = base64_decode(pubkey);
    // Two lines of 56 characters, each with its line break, make 114.
    ASSERT_EQ(text.size(), 114u) << text;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(text, m, std::regex("untrusted comment: minisign public key: ([0-9A-F]{16})\n"
                                                      "([A-Za-z0-9+/]{54}==|[A-Za-z0-9+/]{56})\n")))
        << text;
    const std::string record = [&] {
        std::string out(64, '\0');
        std::size_t len = 0;
        // The match is copied into a string of its own so that its characters can be passed as a
        // pointer and a length.
        const std::string b64 = m[2];
        sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), b64.data(), b64.size(), nullptr,
                          &len, nullptr, sodium_base64_VARIANT_ORIGINAL);
        out.resize(len);
        return out;
    }();
    // Two bytes of algorithm mark, eight of key identifier and 32 of Ed25519 public key. This also
    // fails the test if the inner decoding went wrong, as its return value is not looked at.
    ASSERT_EQ(record.size(), 42u);
    EXPECT_EQ(record.substr(0, 2), "Ed");
    // The key identifier: eight bytes, little-endian, written as 16 hex digits.
    std::string id;
    // Walks bytes 9 down to 2, because the lowest byte is stored first but written last. Stored
    // bytes 01 02 03 04 05 06 07 08 give "0807060504030201".
    for (int i = 9; i >= 2; --i) {
        char hex[3];
        // Without the cast a byte such as F0 could be widened as a negative number and print as
        // FFFFFFF0, of which the small buffer would keep only "FF".
        std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(record[static_cast<std::size_t>(i)]));
        id += hex;
    }
    EXPECT_EQ(id, m[1].str());
}

// Reads the source configuration instead of the generated context, whose endpoint is the test
// address.
TEST(ShippedConfiguration, ReleaseAddress) {
    // Test builds replace the address; the shipped one comes from app.json.
    std::ifstream in(std::string(VLT_CONFIG_DIR) + "/app.json");
    const auto app = nlohmann::json::parse(in);
    const auto& endpoints = app.at("services").at("updater").at("endpoints");
    ASSERT_EQ(endpoints.size(), 1u);
    const auto url = wshell::parse_url(endpoints[0].get<std::string>());
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme, "https");
    EXPECT_EQ(url->path, "/install/latest.json");
    EXPECT_TRUE(url->query.empty() && url->fragment.empty());
    // The publisher's host is the identifier's domain, reversed.
    const std::string id = app.at("identifier");
    // Drops the last label, the product name: "com.example.App" leaves "com.example".
    const std::string domain = id.substr(0, id.rfind('.'));
    const auto dot = domain.find('.');
    // Swaps the two sides of the first dot, turning "com.example" into "example.com". This is a
    // full reversal only for a domain of two labels.
    EXPECT_EQ(url->host, domain.substr(dot + 1) + "." + domain.substr(0, dot));
}

// Checks the resolved grants first and then the catalogue of permissions they are drawn from.
TEST_F(ContextTest, PermissionTables) {
    const auto& t = *ctx().permissions;
    // Counts the distinct keys, while the total further down counts grants. With 115 grants on 114
    // keys and no empty list, exactly one key holds two.
    EXPECT_EQ(t.allowed.size(), 114u);
    std::size_t grants = 0;
    for (const auto& [key, list] : t.allowed) {
        grants += list.size();
        for (const auto& g : list) {
            // Every grant applies to local content in the main window and has no scope, so a grant
            // that reaches further fails with its key printed.
            EXPECT_EQ(g.windows, std::vector<std::string>{"main"}) << key;
            EXPECT_TRUE(g.webviews.empty()) << key;
            EXPECT_TRUE(g.local) << key;
            EXPECT_FALSE(g.scope) << key;
        }
    }
    EXPECT_EQ(grants, 115u);
    EXPECT_TRUE(t.denied.empty());
    EXPECT_TRUE(t.command_scopes.empty());
    EXPECT_TRUE(t.global_scopes.empty());
    EXPECT_FALSE(t.check_app_commands);

    // The catalogue: the umbrella holds its default set only, made of the
    // nine built-in services' default sets; every other service a default set
    // and an allow and a deny permission per operation.
    const std::vector<std::string> builtin = {"app",   "event", "image",   "menu",  "path",
                                              "resources", "tray", "webview", "window"};
    std::vector<std::string> services;
    for (const auto& s : t.catalogue) {
        services.push_back(s.service);
        if (s.service == "core") {
            ASSERT_EQ(s.sets.size(), 1u);
            EXPECT_EQ(s.sets[0].identifier, "core:default");
            std::vector<std::string> expected;
            for (const auto& b : builtin) expected.push_back(b + ":default");
            // The lists are compared in order, so the umbrella has to name the services in the
            // alphabetical order used above.
            EXPECT_EQ(s.sets[0].includes, expected);
            // The umbrella has been checked in full, and the checks for single operations below do
            // not apply to it.
            continue;
        }
        auto has = [&](const std::string& id) {
            return std::any_of(s.sets.begin(), s.sets.end(), [&](const auto& p) { return p.identifier == id; });
        };
        EXPECT_TRUE(has(s.service + ":default")) << s.service;
        // Taken by value because the next line changes it; the catalogue itself stays untouched.
        for (std::string op : s.operations) {
            // Operation names use underscores and permission identifiers use hyphens, so an
            // operation get_name needs allow-get-name and deny-get-name.
            std::replace(op.begin(), op.end(), '_', '-');
            EXPECT_TRUE(has(s.service + ":allow-" + op)) << s.service << " " << op;
            EXPECT_TRUE(has(s.service + ":deny-" + op)) << s.service << " " << op;
        }
        if (s.service == "fs") {
            EXPECT_TRUE(has("fs:scope-home") && has("fs:scope-home-recursive") && has("fs:deny-home"));
        }
    }
    // Sorted first so that the comparison does not depend on the order of the catalogue.
    std::sort(services.begin(), services.end());
    EXPECT_EQ(services, (std::vector<std::string>{"app", "core", "dialog", "event", "fs", "image", "log", "menu",
                                                  "path", "process", "resources", "tray", "updater", "webview",
                                                  "window", "window-state"}));
}

// Checks the icon's size and two sample pixels, then asks the asset handler for the root address
// and expects the start page with its policy header.
TEST_F(ContextTest, DefaultWindowIconAndAssets) {
    ASSERT_TRUE(ctx().default_window_icon);
    const wshell::Icon& icon = *ctx().default_window_icon;
    EXPECT_EQ(icon.width, 32);
    EXPECT_EQ(icon.height, 32);
    // Four bytes per pixel, row by row. The assertion guards the two indexed reads that follow.
    ASSERT_EQ(icon.rgba.size(), 32u * 32u * 4u);
    EXPECT_EQ(icon.rgba[3], 0) << "the corner of the rounded square is transparent";
    // Row 16, column 16 is pixel 16 * 32 + 16 = 528. Its bytes start at 2112, and the alpha value
    // is the fourth, at 2115.
    EXPECT_EQ(icon.rgba[(16 * 32 + 16) * 4 + 3], 255) << "the middle is opaque";

    ASSERT_TRUE(ctx().assets);
    const wshell::AssetResponse r = ctx().assets("vlt://localhost/");
    EXPECT_EQ(r.status, 200);
    EXPECT_NE(r.body.find("<div id=\"main\">"), std::string::npos);
    // Stays empty if the header is missing, which makes the search below fail.
    std::string policy;
    for (const auto& [name, value] : r.headers)
        if (name == "Content-Security-Policy") policy = value;
    EXPECT_NE(policy.find("connect-src 'self' ipc: http://ipc.localhost"), std::string::npos) << policy;
}

// The smallest stored size that covers the larger requested side is picked, and the largest one if
// none does: 20 by 40 needs 40 and gets 48, while 512 gets 256.
TEST(Icon, BestStoredSize) {
    const std::array<int, 6> sizes{16, 24, 32, 48, 64, 256};
    struct Row {
        const char* name;
        int w, h;
        // The expected size in pixels. The function returns an index, which the loop looks up in
        // sizes before comparing.
        int picked;
    };
    const std::vector<Row> rows = {
        {"smallest", 1, 1, 16},     {"exact 16", 16, 16, 16},  {"just above", 17, 17, 24},
        {"exact 32", 32, 32, 32},   {"between", 33, 33, 48},   {"wide asks the larger side", 20, 40, 48},
        {"large", 100, 100, 256},   {"beyond the largest", 512, 512, 256},
    };
    for (const Row& r : rows) EXPECT_EQ(sizes[vlt::best_icon_size(sizes, r.w, r.h)], r.picked) << r.name;
}

// Loads real icons and checks that the result has the requested size even when that size is not
// stored, as with 20 by 20. Zero or negative requests fall back to 32.
TEST(Icon, SizesFromTheEmbeddedIcons) {
    struct Row {
        const char* name;
        int w, h;
        int out_w, out_h;
    };
    const std::vector<Row> rows = {
        {"no metric gives 32", 0, 0, 32, 32},
        {"negative gives 32", -5, -1, 32, 32},
        {"stored size", 48, 48, 48, 48},
        {"scaled from the next size", 20, 20, 20, 20},
        {"largest", 256, 256, 256, 256},
    };
    for (const Row& r : rows) {
        const auto icon = vlt::load_default_window_icon(r.w, r.h);
        // Ends the test here if loading failed, since the lines below read through the result.
        ASSERT_TRUE(icon) << r.name;
        EXPECT_EQ(icon->width, r.out_w) << r.name;
        EXPECT_EQ(icon->height, r.out_h) << r.name;
        EXPECT_EQ(icon->rgba.size(), static_cast<std::size_t>(r.out_w * r.out_h * 4)) << r.name;
    }
}

// Feeds unusable image bytes to the loader and counts the warnings in a log file, to show that
// each failure yields no icon and leaves one message.
TEST(Icon, FailureWritesTheWarning) {
    // A writable array, because mkstemp replaces the six X characters in place and the path is
    // needed again for reading and removal.
    char path[] = "/tmp/vlt-icon-log-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    wshell::logging::Config config;
    config.level = wshell::logging::Level::Warn;
    config.output = wshell::logging::FdOutput{fd, "\n"};
    wshell::logging::configure(std::move(config));

    struct Row {
        const char* name;
        std::string bytes;
    };
    // The truncated PNG has zero bytes in it, so its length is given explicitly: 8 of signature, 4
    // of chunk length and 4 of chunk name make 16. Without the length the text would end at the
    // first zero.
    const std::vector<Row> rows = {
        {"not an image", "certainly not a PNG"},
        {"empty", ""},
        {"truncated PNG", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
    };
    for (const Row& r : rows) EXPECT_FALSE(vlt::load_window_icon(r.bytes, 32, 32)) << r.name;
    // Has to come before the file is read, and it keeps later log output away from the temporary
    // file.
    wshell::logging::configure({});  // closes the file

    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(path);
    const std::vector<std::string> lines = split(text.str(), "\n");
    std::size_t warnings = 0;
    const std::string prefix = "failed to load the default window icon from the application icon resource: ";
    for (const auto& line : lines) {
        const auto at = line.find(prefix);
        // Other lines, and the empty part after the last line break, are passed over.
        if (at == std::string::npos) continue;
        ++warnings;
        // The line must go on after the prefix, so a warning without a reason fails.
        EXPECT_GT(line.size(), at + prefix.size()) << "the error text follows: " << line;
    }
    // Three rows must give exactly three warnings; a silent failure and a doubled message both
    // show up here.
    EXPECT_EQ(warnings, rows.size()) << text.str();
}

}  // namespace
