// Path arguments of the file commands: URLs, file URLs turned into local
// paths, and the final component of a path (the one rule for it, which the
// opened files use too). Pure functions, with both the
// Windows and the POSIX rules so that either can be tested; the program uses
// kPathRules, those of the system it is built for.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "wshell/result.h"
#include "wshell/url.h"

namespace vlt {

enum class PathRules { posix, windows };
#if defined(_WIN32)
inline constexpr PathRules kPathRules = PathRules::windows;
#else
inline constexpr PathRules kPathRules = PathRules::posix;
#endif

using wshell::UrlParts;

// The URL that a path argument names: the text begins exactly with "file://"
// or "content://" and parses. Any other text is a plain path.
std::optional<UrlParts> path_argument_url(std::string_view text);

// A "file" URL as a local path (RFC 8089), or nothing when it does not convert.
// Windows: without a host or with "localhost", the first segment is a drive
// ("C:" or "C%3A") and the decoded segments are joined with "\"; another host
// gives the network path "\\host\...". A segment that is not UTF-8 once
// decoded does not convert.
// POSIX: no host or "localhost" only; the decoded segments are joined with
// "/", and a segment that decodes to contain "/" or NUL does not convert.
std::optional<std::string> file_url_to_path(const UrlParts& url, PathRules rules);

// The final component of a path: the last one that is not empty nor ".",
// provided it is a name (not ".."). Windows: "\" and "/" both separate, and a
// drive, a root or a network share alone has none. As valid UTF-8 text.
std::optional<std::string> final_component(std::string_view path, PathRules rules);

// The file name that a URL names: its path, as the path of a file URL without
// host, converted and cut to its final component; when that path does not
// convert, its last non-empty segment as written (still percent-encoded).
std::optional<std::string> url_file_name(const UrlParts& url, PathRules rules);

// The answer of file_name: the name of a URL or plain path, else the path
// argument itself.
std::string path_file_name(std::string_view path_arg, PathRules rules = kPathRules);

// The local path to open for a path argument, or the failure "cannot use a
// URL to load files on desktop and iOS" (a URL that is not a file URL),
// "invalid file URL", or the system text of EINVAL for a plain path that
// holds a NUL. A plain path is used unchanged.
wshell::Result<std::string> opened_path(std::string_view path_arg, PathRules rules = kPathRules);

}  // namespace vlt
