#include "file_url.h"

#include <cerrno>
#include <vector>

#include "sys_error.h"
#include "wshell/text.h"

namespace vlt {

namespace {

using wshell::is_hex;
using wshell::is_valid_utf8;
using wshell::percent_decode;
using wshell::to_valid_utf8;

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_unreserved(char c) { return is_alpha(c) || is_digit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool is_sub_delim(char c) { return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos; }

// Every "%" starts a two-digit escape; every other character passes `allowed`.
template <class Allowed>
bool well_formed(std::string_view s, Allowed allowed) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%') {
            if (i + 2 >= s.size() || !is_hex(s[i + 1]) || !is_hex(s[i + 2])) return false;
            i += 2;
        } else if (!allowed(s[i])) {
            return false;
        }
    }
    return true;
}

bool loose_char(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x20 && u != 0x7F;
}

bool parse_authority(std::string_view a, UrlParts& url) {
    if (auto at = a.find('@'); at != std::string_view::npos) {
        std::string_view info = a.substr(0, at);
        if (!well_formed(info, [](char c) { return is_unreserved(c) || is_sub_delim(c) || c == ':'; })) return false;
        url.userinfo = std::string(info);
        a.remove_prefix(at + 1);
    }
    std::string_view host = a, port;
    bool has_port = false;
    if (!a.empty() && a.front() == '[') {
        auto close = a.find(']');
        if (close == std::string_view::npos) return false;
        host = a.substr(0, close + 1);
        std::string_view inner = a.substr(1, close - 1);
        if (inner.empty()) return false;
        for (char c : inner)
            if (!is_hex(c) && c != ':' && c != '.' && c != 'v' && c != 'V' && !is_unreserved(c) && !is_sub_delim(c))
                return false;
        std::string_view after = a.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return false;
            has_port = true;
            port = after.substr(1);
        }
    } else {
        if (auto colon = a.find(':'); colon != std::string_view::npos) {
            host = a.substr(0, colon);
            has_port = true;
            port = a.substr(colon + 1);
        }
        if (!well_formed(host, [](char c) { return is_unreserved(c) || is_sub_delim(c); })) return false;
    }
    if (has_port) {
        if (port.size() > 5) return false;
        unsigned value = 0;
        for (char c : port) {
            if (!is_digit(c)) return false;
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        if (value > 65535) return false;
        if (!port.empty()) url.port = std::string(port);
    }
    url.host = std::string(host);
    return true;
}

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
    return true;
}

std::vector<std::string_view> split(std::string_view s, auto is_separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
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
    if (path.empty()) return {};
    return split(path.substr(1), [](char c) { return c == '/'; });
}

bool is_windows_separator(char c) { return c == '\\' || c == '/'; }

// Length of a Windows path's prefix: a drive "C:", a share "\\server\share",
// or a verbatim or device prefix ("\\?\C:", "\\?\UNC\server\share", "\\.\COM1").
std::size_t windows_prefix_length(std::string_view p) {
    if (p.size() >= 2 && is_alpha(p[0]) && p[1] == ':') return 2;
    if (p.size() < 2 || !is_windows_separator(p[0]) || !is_windows_separator(p[1])) return 0;
    auto token_end = [&](std::size_t from) {
        while (from < p.size() && !is_windows_separator(p[from])) ++from;
        return from;
    };
    std::size_t i = 2;
    int tokens = 2;  // server and share
    if (p.size() >= 4 && (p[2] == '?' || p[2] == '.') && is_windows_separator(p[3])) {
        i = 4;
        tokens = 1;
        if (p[2] == '?' && p.substr(4, 3) == "UNC" && (p.size() == 7 || is_windows_separator(p[7]))) {
            i = 8;
            tokens = 2;
        }
    }
    for (int t = 0; t < tokens; ++t) {
        i = token_end(i);
        if (t + 1 < tokens && i < p.size()) ++i;
    }
    return i;
}

}  // namespace

std::optional<UrlParts> parse_url(std::string_view text) {
    std::size_t i = 0;
    if (text.empty() || !is_alpha(text[0])) return std::nullopt;
    while (i < text.size() && (is_alpha(text[i]) || is_digit(text[i]) || text[i] == '+' || text[i] == '-' || text[i] == '.'))
        ++i;
    if (i == text.size() || text[i] != ':') return std::nullopt;
    UrlParts url;
    url.scheme = std::string(text.substr(0, i));
    std::string_view rest = text.substr(i + 1);
    if (auto hash = rest.find('#'); hash != std::string_view::npos) {
        url.fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (auto question = rest.find('?'); question != std::string_view::npos) {
        url.query = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const auto slash = rest.find('/');
        if (!parse_authority(rest.substr(0, slash), url)) return std::nullopt;
        url.has_authority = true;
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    url.path = std::string(rest);
    if (!well_formed(url.path, loose_char)) return std::nullopt;
    if (url.query && !well_formed(*url.query, loose_char)) return std::nullopt;
    if (url.fragment && !well_formed(*url.fragment, loose_char)) return std::nullopt;
    return url;
}

std::optional<UrlParts> path_argument_url(std::string_view text) {
    if (!text.starts_with("file://") && !text.starts_with("content://")) return std::nullopt;
    return parse_url(text);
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
        const bool is_drive = !drive.empty() && is_alpha(drive[0]) &&
                              ((drive.size() == 2 && drive[1] == ':') || (drive.size() == 4 && iequals(drive.substr(1), "%3A")));
        if (!is_drive) return std::nullopt;
        out = std::string(1, drive[0]) + ":";
        first = 1;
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
        parts = split(path.substr(windows_prefix_length(path)), is_windows_separator);
    }
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        if (it->empty() || *it == ".") continue;
        if (*it == "..") return std::nullopt;
        return to_valid_utf8(*it);
    }
    return std::nullopt;
}

std::optional<std::string> url_file_name(const UrlParts& url, PathRules rules) {
    UrlParts file;
    file.scheme = "file";
    file.has_authority = true;
    file.path = url.path.empty() ? "/" : url.path;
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

std::optional<std::string> opened_path(std::string_view path_arg, std::string& error, PathRules rules) {
    auto url = path_argument_url(path_arg);
    if (!url) {
        // The system would read the path only up to the NUL: another file
        // than the one named, and an extension checked on the whole text
        // would not be the one opened.
        if (path_arg.find('\0') != std::string_view::npos) {
            error = system_error_text(EINVAL);
            return std::nullopt;
        }
        return std::string(path_arg);
    }
    if (url->scheme != "file") {
        error = "cannot use a URL to load files on desktop and iOS";
        return std::nullopt;
    }
    auto local = file_url_to_path(*url, rules);
    if (!local) error = "invalid file URL";
    return local;
}

}  // namespace vlt
