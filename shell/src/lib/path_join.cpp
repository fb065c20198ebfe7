#include "lib/path_join.h"

namespace vlt::path {

bool is_absolute_posix(std::string_view p) { return !p.empty() && p.front() == '/'; }

std::string join_posix(std::string_view base, std::string_view p) {
    if (is_absolute_posix(p) || base.empty()) return std::string(p);
    std::string out(base);
    if (out.back() != '/') out += '/';
    out += p;
    return out;
}

namespace {

bool is_sep(char c) { return c == '\\' || c == '/'; }

bool has_drive(std::string_view p) {
    return p.size() >= 2 && p[1] == ':' &&
           ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
}

bool is_network_or_device(std::string_view p) { return p.size() >= 2 && is_sep(p[0]) && is_sep(p[1]); }

// The part of a base that a rooted path keeps: "C:", or "\\server\share".
std::string_view root_prefix(std::string_view base) {
    if (has_drive(base)) return base.substr(0, 2);
    if (!is_network_or_device(base)) return {};
    // Two components after the leading pair: server and share (or "?" and the
    // device's name).
    std::size_t i = 2;
    for (int component = 0; component < 2; ++component) {
        while (i < base.size() && !is_sep(base[i])) ++i;
        if (component == 0 && i < base.size()) ++i;
    }
    return base.substr(0, i);
}

}  // namespace

bool is_absolute_windows(std::string_view p) {
    return (has_drive(p) && p.size() >= 3 && is_sep(p[2])) || is_network_or_device(p);
}

std::string join_windows(std::string_view base, std::string_view p) {
    if (is_absolute_windows(p) || has_drive(p)) return std::string(p);
    if (!p.empty() && is_sep(p.front())) return std::string(root_prefix(base)) + std::string(p);
    if (base.empty()) return std::string(p);
    std::string out(base);
    // "C:" alone is the drive's current folder: "C:a", no separator.
    bool drive_only = base.size() == 2 && has_drive(base);
    if (!is_sep(out.back()) && !drive_only) out += '\\';
    out += p;
    return out;
}

bool is_absolute(std::string_view p) { return is_absolute_posix(p); }
std::string join(std::string_view base, std::string_view p) { return join_posix(base, p); }

}  // namespace vlt::path
