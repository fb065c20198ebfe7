// The one URL parser (RFC 3986), and the form of an address that the
// configuration takes from it. Pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wshell {

// A URL cut into its parts; every part keeps its percent-encoding.
struct UrlParts {
    std::string scheme;
    bool has_authority = false;  // "//" follows the scheme
    std::optional<std::string> userinfo;
    std::string host;  // an IPv6 literal keeps its brackets
    std::optional<std::string> port;  // digits, at most 65535; an empty port is none
    std::string path;  // "" or beginning with "/" when there is an authority
    std::optional<std::string> query, fragment;
};

// Refuses what does not parse: a bad scheme, a host or port outside their
// grammar, a "%" not followed by two hex digits, a control character. The
// path, query and fragment are taken as browsers take them: a blank or a
// non-ASCII letter stands for itself.
std::optional<UrlParts> parse_url_parts(std::string_view text);

// An absolute address "scheme://host[:port][/path][?query][#fragment]", as
// the configuration names its servers: parsed by parse_url_parts, with a
// host, without user information, without a blank or control character
// anywhere. The port is not set when absent or the scheme's default; the
// path of an http(s) or ws(s) URL is at least "/".
struct Url {
    std::string scheme, host, path, query, fragment;  // scheme and host in lower case
    std::optional<std::uint16_t> port;
    std::string to_string() const;
};
std::optional<Url> parse_url(const std::string& text);

}  // namespace wshell
