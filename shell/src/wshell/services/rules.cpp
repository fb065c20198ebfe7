#include "rules.h"


namespace wshell::services {

bool absent(const json& args, const char* name) {
    auto it = args.find(name);
    return it == args.end() || it->is_null();
}

bool optional_text(const json& args, const char* name, std::optional<std::string>& out) {
    if (absent(args, name)) return true;
    const json& v = args.at(name);
    if (!v.is_string()) return false;
    out = v.get<std::string>();
    return true;
}

bool optional_bool(const json& args, const char* name, bool& out) {
    if (absent(args, name)) return true;
    const json& v = args.at(name);
    if (!v.is_boolean()) return false;
    out = v.get<bool>();
    return true;
}

std::string invalid_argument(std::string_view key, std::string_view name, std::string_view expected) {
    return "invalid argument `" + std::string(name) + "` for `" + std::string(key) + "`: expected " +
           std::string(expected);
}

std::optional<std::string> text_arg(const json& args, const char* name) {
    auto it = args.find(name);
    if (it == args.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

Result<json> object_args(std::string_view key, const std::string& body, bool raw_bytes) {
    json args = raw_bytes ? json() : json::parse(body.empty() ? "{}" : body, nullptr, false);
    if (!args.is_object())
        return fail("invalid arguments for `" + std::string(key) + "`: expected a JSON object");
    return args;
}

}  // namespace wshell::services
