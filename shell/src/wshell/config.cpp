#include "config.h"

#include <charconv>
#include <string_view>

#include "text.h"

namespace wshell {
namespace {

// A numeric part of a version: digits only, no leading zero (except "0").
std::optional<std::uint64_t> version_number(std::string_view s) {
    if (s.empty() || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

// Dot-separated identifiers of [0-9A-Za-z-], none empty; numeric ones of a
// pre-release part carry no leading zero.
bool valid_identifiers(std::string_view s, bool numeric_rule) {
    if (s.empty()) return false;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = s.find('.', start);
        const std::string_view id = s.substr(start, dot == std::string_view::npos ? s.npos : dot - start);
        if (id.empty()) return false;
        bool numeric = true;
        for (char c : id) {
            if (!is_ascii_digit(c) && !is_ascii_alpha(c) && c != '-') return false;
            numeric = numeric && is_ascii_digit(c);
        }
        if (numeric_rule && numeric && id.size() > 1 && id[0] == '0') return false;
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

}  // namespace

std::string SemVer::to_string() const {
    std::string s = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    if (!pre.empty()) s += "-" + pre;
    if (!build.empty()) s += "+" + build;
    return s;
}

std::optional<SemVer> parse_semver(const std::string& text) {
    std::string_view rest = text;
    SemVer v;
    if (const auto plus = rest.find('+'); plus != rest.npos) {
        v.build = std::string(rest.substr(plus + 1));
        if (!valid_identifiers(v.build, false)) return std::nullopt;
        rest = rest.substr(0, plus);
    }
    if (const auto dash = rest.find('-'); dash != rest.npos) {
        v.pre = std::string(rest.substr(dash + 1));
        if (!valid_identifiers(v.pre, true)) return std::nullopt;
        rest = rest.substr(0, dash);
    }
    std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
    for (int i = 0; i < 3; ++i) {
        const auto dot = rest.find('.');
        if ((i < 2) == (dot == rest.npos)) return std::nullopt;  // exactly two dots
        auto n = version_number(rest.substr(0, dot));
        if (!n) return std::nullopt;
        *parts[i] = *n;
        rest = dot == rest.npos ? std::string_view() : rest.substr(dot + 1);
    }
    return v;
}

}  // namespace wshell
