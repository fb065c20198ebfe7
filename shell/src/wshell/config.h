// The application's configuration record, as the window shell reads it.
// The values are written by generated code (tools/gen_config.py) from
// shell/config/app.json; at run time nothing here is read from a file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "url.h"

namespace wshell {

struct SemVer {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::string pre;    // pre-release part, empty when none
    std::string build;  // build metadata, empty when none
    std::string to_string() const;
};

// Parses "MAJOR.MINOR.PATCH[-pre][+build]" by the semantic-version rules.
std::optional<SemVer> parse_semver(const std::string& text);

// Precedence by the semantic-version rules: negative, zero or positive as `a`
// comes before, with or after `b`. Build metadata plays no part, so two
// versions that differ only there compare equal.
int compare_semver(const SemVer& a, const SemVer& b);

struct WindowConfig {
    std::string label;
    bool create = true;
    std::string url;  // page of the shell's own origin, e.g. "index.html"
    std::string title;
    double width = 800, height = 600;
    std::optional<double> min_width, min_height, max_width, max_height;
    std::optional<double> x, y;
    bool center = false;
    bool resizable = true, maximizable = true, minimizable = true, closable = true;
    bool fullscreen = false, maximized = false;
    bool visible = true, focus = true, focusable = true;
    bool always_on_top = false, always_on_bottom = false, visible_on_all_workspaces = false;
    bool skip_taskbar = false;
    bool content_protected = false;
    bool decorations = true, transparent = false, shadow = true;
    std::optional<std::string> theme;
    std::optional<std::string> parent;
    bool drag_drop_enabled = true;
    bool zoom_hotkeys_enabled = false;
    bool browser_accelerator_keys = true;
    bool browser_extensions_enabled = false;
    bool use_https_scheme = false;
    bool javascript_disabled = false;
    bool incognito = false;
    bool devtools = false;
    std::optional<std::string> user_agent, additional_browser_args, proxy_url, data_directory;
    // "throttle", "suspend" or "disabled"; not set: the web view's own behaviour.
    std::optional<std::string> background_throttling;
};

struct SecurityConfig {
    std::optional<std::string> csp;
    std::optional<std::string> dev_csp;
    bool freeze_prototype = false;
    // Directives ("script-src", "style-src") whose completion is switched off;
    // "*" switches off all of them.
    std::vector<std::string> disable_csp_completion;
    std::vector<std::pair<std::string, std::string>> headers;
};

struct AppConfig {
    std::vector<WindowConfig> windows;
    SecurityConfig security;
    bool with_global_api = false;
    bool macos_private_api = false;
    bool tray_icon = false;
};

struct BuildConfig {
    std::optional<Url> dev_url;
    std::string frontend_dist;
    // The certificate authority that the updater trusts instead of the
    // system's store: set only in the test programs, for their local server.
    std::optional<std::string> update_ca_file;
};

struct BundleConfig {
    std::vector<std::string> icons;
};

struct Config {
    std::string product_name;
    std::string version;
    std::string identifier;
    AppConfig app;
    BuildConfig build;
    BundleConfig bundle;
    // Service name -> its configuration as JSON text.
    std::vector<std::pair<std::string, std::string>> plugins;
};

struct PackageInfo {
    std::string name;
    SemVer version;
    std::string description;
    std::string crate_name;
    std::string authors;
};

}  // namespace wshell
