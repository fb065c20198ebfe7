// Permission tables and the check that every service call from a page passes.
// Pure data and rules: no GTK here, so the check is tested without a display.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wshell {

struct Caller;

namespace acl {

struct Grant {
    std::vector<std::string> windows;   // glob patterns over the calling window's label
    std::vector<std::string> webviews;  // glob patterns over the calling web view's label
    bool local = true;                  // true: the shell's own content; false: remote pattern below
    std::string remote_pattern;         // glob over the page's URL when !local
    std::optional<std::size_t> scope;   // index into the scope table
};

// Operation key: "<service>:<operation>", e.g. "window:set_title".
using Table = std::map<std::string, std::vector<Grant>, std::less<>>;

// The window shell's own description of a service's permissions.
struct PermissionSet {
    std::string identifier;                 // "<service>:<permission>"
    std::string description;
    std::vector<std::string> allow;         // operation keys it allows
    std::vector<std::string> deny;          // operation keys it denies
    std::vector<std::string> includes;      // other permission sets it brings
    std::vector<std::string> allow_paths;   // file-access path patterns
    std::vector<std::string> deny_paths;
};

struct ServiceDescription {
    std::string service;  // "core" for the umbrella
    std::vector<std::string> operations;
    std::vector<PermissionSet> sets;  // "default", "allow-<op>", "deny-<op>", ...
};

struct Resolved {
    Table allowed;
    Table denied;
    std::map<std::string, std::string, std::less<>> command_scopes;  // scope key -> JSON
    std::map<std::string, std::string, std::less<>> global_scopes;   // service -> JSON
    bool check_app_commands = false;
    std::vector<ServiceDescription> catalogue;
};

// Glob match: "*" any run, "?" one character; no other special characters.
bool glob_match(std::string_view pattern, std::string_view text);

// Whether the catalogue describes the operation `key` at all.
bool known_operation(const Resolved& tables, std::string_view key);

// The verdict for one call of `key` by `caller`.
bool admits(const Resolved& tables, std::string_view key, const Caller& caller);

}  // namespace acl
}  // namespace wshell
