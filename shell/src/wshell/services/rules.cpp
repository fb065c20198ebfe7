/*
 * Reads a service call's arguments: the body is checked and parsed into a JSON object first, then
 * single arguments are taken from it by name. Readers that return a Result report a refusal as its
 * failure and absence as an empty optional inside a successful one, so callers test the two
 * separately.
 */
#include "rules.h"


namespace wshell::services {

bool absent(const json& args, const char* name) {
    auto it = args.find(name);
    return it == args.end() || it->is_null();
}

Result<std::optional<std::string>> optional_text(const json& args, std::string_view key, const char* name,
                                                 std::string_view expected) {
    // Null counts as absent, so it is not refused as the wrong kind.
    if (absent(args, name)) return std::optional<std::string>();
    const json& v = args.at(name);
    if (!v.is_string()) return fail(invalid_argument(key, name, expected));
    return std::optional<std::string>(v.get<std::string>());
}

Result<std::string> required_text(const json& args, std::string_view key, const char* name,
                                  std::string_view expected) {
    auto text = optional_text(args, key, name, expected);
    if (!text) return text.failure();
    // The Result holds a value here, so this tests the optional within; an empty text is present
    // and passes.
    if (!*text) return fail(invalid_argument(key, name, expected));
    return **std::move(text);
}

Result<std::optional<bool>> optional_bool(const json& args, std::string_view key, const char* name) {
    if (absent(args, name)) return std::optional<bool>();
    const json& v = args.at(name);
    if (!v.is_boolean()) return fail(invalid_argument(key, name, "true or false"));
    return std::optional<bool>(v.get<bool>());
}

std::string invalid_argument(std::string_view key, std::string_view name, std::string_view expected) {
    return "invalid argument `" + std::string(name) + "` for `" + std::string(key) + "`: expected " +
           std::string(expected);
}

// Unlike optional_text, a value of another kind is treated as missing, with no error to report.
std::optional<std::string> text_arg(const json& args, const char* name) {
    auto it = args.find(name);
    if (it == args.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

namespace {

// At most `limit` arrays and objects inside one another (exact for valid
// JSON; what is not JSON the reader refuses afterwards).
bool nesting_within(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    bool in_string = false, escaped = false;
    for (char c : text) {
        // Brackets inside a string do not count, and an escaped quote does not end the string.
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            // With a limit of 2, [[1]] passes and [[[1]]] fails at the third bracket.
            if (++depth > limit) return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return true;
}

}  // namespace

Result<json> object_args(std::string_view key, const std::string& body, bool raw_bytes) {
    const std::string head = "invalid arguments for `" + std::string(key) + "`: ";
    if (!raw_bytes) {
        // The JSON reader would end the text at a NUL and take the rest as read.
        if (auto nul = body.find('\0'); nul != std::string::npos)
            return fail(head + "expected a JSON object, found a NUL byte at offset " + std::to_string(nul));
        if (!nesting_within(body, kMaxArgsDepth))
            return fail(head + "JSON nested deeper than " + std::to_string(kMaxArgsDepth) + " levels");
    }
    // Raw bytes become a null value and malformed text a discarded one, as exceptions are switched
    // off; neither is an object, so the next line refuses both.
    json args = raw_bytes ? json() : json::parse(body.empty() ? "{}" : body, nullptr, false);
    if (!args.is_object()) return fail(head + "expected a JSON object");
    return args;
}

}  // namespace wshell::services
