#include "file_url.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "wshell/system_error.h"
#include "wshell/text.h"

namespace vlt {

namespace {

using wshell::is_ascii_alpha;
using wshell::is_valid_utf8;
using wshell::percent_decode;
using wshell::to_valid_utf8;

// Setting bit 0x20 folds ASCII case: 'L' (0x4C) becomes 'l' (0x6C), so "LocalHost" equals
// "localhost".
bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
    return true;
}

// The parts are views into `s`, so its text must outlive them. Empty parts are kept: "a//b" gives
// "a", "" and "b", and an empty text gives one empty part.
std::vector<std::string_view> split(std::string_view s, auto is_separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // Running one step past the last character lets the end of the text close the final part like
    // a separator does.
    for (std::size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || is_separator(s[i])) {
            parts.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

// The path's segments after its leading "/"; none for the empty path.
std::vector<std::string_view> path_segments(std::string_view path) {
    // The first character is dropped without a look, so a non-empty path must begin with "/". The
    // path "/" gives one empty segment, not none.
    if (path.empty()) return {};
    return split(path.substr(1), [](char c) { return c == '/'; });
}

bool is_windows_separator(char c) { return c == '\\' || c == '/'; }

// Length of a Windows path's prefix: a drive "C:", a share "\\server\share",
// or a verbatim or device prefix ("\\?\C:", "\\?\UNC\server\share", "\\.\COM1").
std::size_t windows_prefix_length(std::string_view p) {
    if (p.size() >= 2 && is_ascii_alpha(p[0]) && p[1] == ':') return 2;
    if (p.size() < 2 || !is_windows_separator(p[0]) || !is_windows_separator(p[1])) return 0;
    // Index of the next separator at or after `from`, or the length of the path when none follows.
    auto token_end = [&](std::size_t from) {
        while (from < p.size() && !is_windows_separator(p[from])) ++from;
        return from;
    };
    std::size_t i = 2;
    int tokens = 2;  // server and share
    if (p.size() >= 4 && (p[2] == '?' || p[2] == '.') && is_windows_separator(p[3])) {
        i = 4;
        tokens = 1;
        // The verbatim share form has its server after "UNC\", at index 8. The min keeps the index
        // in range when the path ends right after "UNC", at length 7.
        if (p[2] == '?' && p.substr(4, 3) == "UNC" && (p.size() == 7 || is_windows_separator(p[7]))) {
            i = std::min<std::size_t>(8, p.size());
            tokens = 2;
        }
    }
    for (int t = 0; t < tokens; ++t) {
        i = token_end(i);
        // Only the separator between server and share is stepped over, so the prefix ends before
        // the one that follows: "\\server\share\f" gives 14.
        if (t + 1 < tokens && i < p.size()) ++i;
    }
    return i;
}

}  // namespace

std::optional<UrlParts> path_argument_url(std::string_view text) {
    if (!text.starts_with("file://") && !text.starts_with("content://")) return std::nullopt;
    return wshell::parse_url_parts(text);
}

std::optional<std::string> file_url_to_path(const UrlParts& url, PathRules rules) {
    if (url.userinfo || url.port) return std::nullopt;
    const bool local = url.host.empty() || iequals(url.host, "localhost");
    const auto segments = path_segments(url.path);
    std::string out;
    if (rules == PathRules::posix) {
        if (!local) return std::nullopt;
        for (auto segment : segments) {
            std::string decoded = percent_decode(segment);
            // The check comes after decoding, because "%2F" would otherwise add a folder level
            // that the URL does not have. The explicit length 2 keeps the NUL in the searched set.
            if (decoded.find_first_of(std::string_view("/\0", 2)) != std::string::npos) return std::nullopt;
            out += '/';
            out += decoded;
        }
        return out.empty() ? "/" : out;
    }
    std::size_t first = 0;
    if (local) {
        if (segments.empty()) return std::nullopt;
        std::string_view drive = segments[0];
        // Segments are still encoded here, so the colon may be written out or as "%3A"; "C|" or a
        // longer name is no drive.
        const bool is_drive = !drive.empty() && is_ascii_alpha(drive[0]) &&
                              ((drive.size() == 2 && drive[1] == ':') || (drive.size() == 4 && iequals(drive.substr(1), "%3A")));
        if (!is_drive) return std::nullopt;
        out = std::string(1, drive[0]) + ":";
        first = 1;
        // A bare "C:" means the current folder of that drive on Windows, so the root needs its
        // backslash.
        if (segments.size() == 1) out += '\\';
    } else {
        out = "\\\\" + url.host;
    }
    for (std::size_t i = first; i < segments.size(); ++i) {
        std::string decoded = percent_decode(segments[i]);
        if (!is_valid_utf8(decoded)) return std::nullopt;
        out += '\\';
        out += decoded;
    }
    return out;
}

std::optional<std::string> final_component(std::string_view path, PathRules rules) {
    std::vector<std::string_view> parts;
    if (rules == PathRules::posix) {
        parts = split(path, [](char c) { return c == '/'; });
    } else {
        // With the prefix cut off first, "C:" or "\\server\share" leaves an empty rest and so has
        // no name.
        parts = split(path.substr(windows_prefix_length(path)), is_windows_separator);
    }
    // Walking from the end skips trailing separators and dots: "a/b/./" gives "b", while "a/.."
    // gives nothing.
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        if (it->empty() || *it == ".") continue;
        if (*it == "..") return std::nullopt;
        return to_valid_utf8(*it);
    }
    return std::nullopt;
}

std::optional<std::string> url_file_name(const UrlParts& url, PathRules rules) {
    // Host, user and port are left out of this copy, as file_url_to_path would refuse them or
    // build a network path from them.
    UrlParts file;
    file.scheme = "file";
    file.has_authority = true;
    file.path = url.path.empty() ? "/" : url.path;
    // Once the path converts, its answer is final, even when it holds no name, as for "/..". The
    // raw segment below serves only paths that do not convert, such as "/a%2Fb" under POSIX rules,
    // which answers "a%2Fb".
    if (auto local = file_url_to_path(file, rules)) return final_component(*local, rules);
    const auto segments = path_segments(url.path);
    for (auto it = segments.rbegin(); it != segments.rend(); ++it)
        if (!it->empty()) return std::string(*it);
    return std::nullopt;
}

std::string path_file_name(std::string_view path_arg, PathRules rules) {
    std::optional<std::string> name;
    if (auto url = path_argument_url(path_arg)) {
        name = url_file_name(*url, rules);
    } else {
        name = final_component(path_arg, rules);
    }
    return name ? *name : std::string(path_arg);
}

wshell::Result<std::string> opened_path(std::string_view path_arg, PathRules rules) {
    auto url = path_argument_url(path_arg);
    if (!url) {
        // The system would read the path only up to the NUL: another file
        // than the one named, and an extension checked on the whole text
        // would not be the one opened.
        if (path_arg.find('\0') != std::string_view::npos) return wshell::fail(wshell::system_error_text(EINVAL));
        return std::string(path_arg);
    }
    if (url->scheme != "file") return wshell::fail("cannot use a URL to load files on desktop and iOS");
    auto local = file_url_to_path(*url, rules);
    if (!local) return wshell::fail("invalid file URL");
    return *std::move(local);
}

}  // namespace vlt
