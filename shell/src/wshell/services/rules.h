// The one reader of the services' arguments, shared by every service's rules
// (services/<name>/rules.h). Data in, data out; no GTK here, so a table of
// cases tests each rule.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "../result.h"

namespace wshell::services {

using json = nlohmann::json;

// The arguments of operation `key`: a JSON object (an empty body is {}).
// Arguments nested deeper than kMaxArgsDepth (the object itself counts) are
// refused: writing a value back as JSON recurses once a level, and no page
// may choose how deep the shell's stack goes. A NUL byte anywhere is refused,
// as the commands refuse it.
inline constexpr std::size_t kMaxArgsDepth = 512;
Result<json> object_args(std::string_view key, const std::string& body, bool raw_bytes);

// The one wording of an argument refused: "invalid argument `<name>` for
// `<key>`: expected <expected>".
std::string invalid_argument(std::string_view key, std::string_view name, std::string_view expected);

// The text argument `name`; nothing when it is absent or not a text.
std::optional<std::string> text_arg(const json& args, const char* name);

// Whether the argument `name` is absent or null.
bool absent(const json& args, const char* name);

// An optional text argument of the operation `key`: nothing when it is
// absent, refused as not `expected` when it is there with another kind.
Result<std::optional<std::string>> optional_text(const json& args, std::string_view key, const char* name,
                                                 std::string_view expected = "a text");

// A text argument that must be there, refused as not `expected` otherwise.
Result<std::string> required_text(const json& args, std::string_view key, const char* name,
                                  std::string_view expected = "a text");

// An optional true-or-false argument of the operation `key`: nothing when it
// is absent, refused when it is there with another kind.
Result<std::optional<bool>> optional_bool(const json& args, std::string_view key, const char* name);

}  // namespace wshell::services
