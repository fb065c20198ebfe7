// The application context: everything fixed at build time that start-up
// hands to the window shell before the first window opens.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "acl.h"
#include "config.h"

namespace wshell {

// The shell's own origin: every page and asset of every window comes from it.
inline constexpr std::string_view kScheme = "vlt";
inline constexpr std::string_view kOrigin = "vlt://localhost";
// The command channel: pages call fetch("ipc://localhost/<name>", {method: "POST", body}).
inline constexpr std::string_view kIpcScheme = "ipc";

struct Icon {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4, rows from the top
};

struct AssetResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;  // bytes
};

// Called on a worker thread for every request to the shell's own scheme, with
// the full request URI.
using AssetServer = std::function<AssetResponse(std::string_view uri)>;

struct Context {
    Config config;
    PackageInfo package;
    std::optional<Icon> default_window_icon;
    std::shared_ptr<const acl::Resolved> permissions;
    AssetServer assets;
};

}  // namespace wshell
