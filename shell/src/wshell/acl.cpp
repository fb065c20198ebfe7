/*
 * Decides whether a caller may run an operation. admits() consults the denials first, then needs
 * one allowing grant that fits both the caller's origin and its place. glob_match() serves the
 * label and URL tests alike. A key absent from the allowed table is refused.
 */
#include "acl.h"

#include <algorithm>

#include "wshell.h"

namespace wshell::acl {
namespace {

bool origin_matches(const Grant& grant, const Caller& caller) {
    // Local and remote never mix: a local grant ignores the URL, and a remote pattern cannot match
    // local content.
    if (grant.local) return caller.local;
    return !caller.local && glob_match(grant.remote_pattern, caller.url);
}

bool place_matches(const Grant& grant, const Caller& caller) {
    auto any = [](const std::vector<std::string>& patterns, const std::string& label) {
        return std::any_of(patterns.begin(), patterns.end(),
                           [&](const std::string& p) { return glob_match(p, label); });
    };
    // Either label is enough; empty pattern lists match nothing.
    return any(grant.windows, caller.window_label) || any(grant.webviews, caller.webview_label);
}

}  // namespace

bool glob_match(std::string_view pattern, std::string_view text) {
    // Greedy scan that backtracks only to the last "*": linear in practice,
    // never exponential.
    std::size_t p = 0, t = 0;
    std::size_t star = std::string_view::npos, star_text = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || (pattern[p] != '*' && pattern[p] == text[t]))) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            star_text = t;
        } else if (star != std::string_view::npos) {
            // Lets the last "*" take one more character and retries. "*ab" on "aab" fails at index
            // 1, restarts there and matches.
            p = star + 1;
            t = ++star_text;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

bool known_operation(const Resolved& tables, std::string_view key) {
    // Splits at the first colon; later ones stay in the operation.
    const auto colon = key.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string_view service = key.substr(0, colon), operation = key.substr(colon + 1);
    for (const auto& description : tables.catalogue)
        if (description.service == service)
            for (const auto& op : description.operations)
                if (op == operation) return true;
    return false;
}

bool admits(const Resolved& tables, std::string_view key, const Caller& caller) {
    if (auto it = tables.denied.find(key); it != tables.denied.end()) {
        // A denial looks at origin only, so its window and web view patterns do not narrow it.
        for (const Grant& g : it->second)
            if (origin_matches(g, caller)) return false;
    }
    auto it = tables.allowed.find(key);
    if (it == tables.allowed.end()) return false;
    return std::any_of(it->second.begin(), it->second.end(),
                       [&](const Grant& g) { return origin_matches(g, caller) && place_matches(g, caller); });
}

}  // namespace wshell::acl
