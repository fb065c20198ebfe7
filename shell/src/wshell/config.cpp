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

namespace {

bool all_digits(std::string_view s) {
    for (char c : s)
        if (!is_ascii_digit(c)) return false;
    return true;
}

// One pre-release identifier against another: numeric ones by value (any
// length: they carry no leading zero, so the longer is the larger), before
// alphanumeric ones, which compare by their ASCII bytes.
int compare_identifier(std::string_view a, std::string_view b) {
    const bool na = all_digits(a), nb = all_digits(b);
    if (na && nb) {
        if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
        return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
    }
    if (na != nb) return na ? -1 : 1;
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

int compare_semver(const SemVer& a, const SemVer& b) {
    for (auto [x, y] : {std::pair{a.major, b.major}, std::pair{a.minor, b.minor}, std::pair{a.patch, b.patch}})
        if (x != y) return x < y ? -1 : 1;
    // A version with a pre-release part comes before the release itself.
    if (a.pre.empty() || b.pre.empty()) return a.pre.empty() == b.pre.empty() ? 0 : (a.pre.empty() ? 1 : -1);
    std::string_view ra = a.pre, rb = b.pre;
    while (true) {
        const auto da = ra.find('.'), db = rb.find('.');
        if (const int c = compare_identifier(ra.substr(0, da), rb.substr(0, db))) return c;
        if (da == ra.npos || db == rb.npos) {
            // Equal so far: the one with more identifiers comes after.
            if (da == db) return 0;
            return da == ra.npos ? -1 : 1;
        }
        ra.remove_prefix(da + 1);
        rb.remove_prefix(db + 1);
    }
}

}  // namespace wshell
