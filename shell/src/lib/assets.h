// The asset protocol: every request to the shell's own origin is answered from
// the built-in web archive, HTML pages with the configured content-security
// policy completed for that page. Stateless and lock-free: requests run on
// worker threads, several at a time, each decoding into its own buffer.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/archive.h"
#include "wshell/config.h"
#include "wshell/context.h"
#include "wshell/logging.h"
#include "wshell/result.h"
#include "wshell/text.h"

namespace vlt {

// Nonce placeholders that a stored page may carry as a nonce attribute value.
inline constexpr std::string_view kScriptNonceToken = "__SHELL_SCRIPT_NONCE__";
inline constexpr std::string_view kStyleNonceToken = "__SHELL_STYLE_NONCE__";

struct CspDirective {
    std::string name;
    std::vector<std::string> sources;
};
using CspDirectives = std::vector<CspDirective>;

// Splits a policy at ";" into directives, each at spaces into name and sources.
CspDirectives parse_csp(std::string_view policy);
// "name src src; name src".
std::string csp_to_string(const CspDirectives& directives);

// 16 random bytes as an unsigned 128-bit number in decimal.
std::string make_csp_nonce();

// Replaces every occurrence of `token` in `page` by one fresh nonce and, when
// a nonce was made or `sources` is not empty, completes `directive` with
// 'self' (unless present), the nonce source and `sources`.
void insert_csp_nonce(std::string& page, std::string_view token, CspDirectives& directives,
                      std::string_view directive, std::span<const std::string_view> sources);

// The MIME type of a response, from the requested path's extension and the
// bytes' leading signature.
std::string_view asset_mime_type(std::string_view bytes, std::string_view path);

// "/" + the path's components ("/" and "\" separate; empty ones and "." dropped).
std::string asset_key(std::string_view path);

struct ResolvedAsset {
    std::string bytes;
    std::string mime_type;
    std::optional<std::string> csp;  // set for HTML pages when a policy is configured
};


// Where the resolver's log lines go; empty writes them to the shell's log.
using AssetLog = std::function<void(wshell::logging::Level, const std::string& message)>;
inline constexpr std::string_view kAssetLogTarget = "vlt::assets";

// Finds the file for a URL path: the path, then + ".html", then + "/index.html",
// then "/index.html". Fails with "asset not found: <path>".
wshell::Result<ResolvedAsset> resolve_asset(const Archive& archive, const wshell::SecurityConfig& security, std::string_view path,
                          const AssetLog& log = {});

// Answers one request URI of the shell's own scheme.
wshell::AssetResponse serve_asset(const Archive& archive, const wshell::SecurityConfig& security,
                                  std::string_view uri, const AssetLog& log = {});

}  // namespace vlt
