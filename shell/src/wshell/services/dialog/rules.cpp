/*
 * Turns a page's dialog arguments into typed requests and holds the text rules applied around the
 * dialogs: file-name patterns, completed extensions, button answers and labels. Each parser reads
 * its arguments one after another and returns at the first refused one, so a request is handed
 * back only when complete. The open and save parsers share their last step, and the message parser
 * assigns the roles by which an answer's label is looked up.
 */
#include "rules.h"

#include <algorithm>

namespace wshell::services::dialog {

namespace {

// An absent or null list and an empty one both give no filters, but one malformed entry refuses
// the whole list, as does a filter without extensions.
Result<std::vector<FileFilter>> parse_filters(std::string_view key, const json& args) {
    std::vector<FileFilter> filters;
    if (absent(args, "filters")) return filters;
    const json& list = args.at("filters");
    const char* expected = "a list of {name, extensions: [texts]}";
    if (!list.is_array()) return fail(invalid_argument(key, "filters", expected));
    for (const json& f : list) {
        if (!f.is_object() || !f.contains("name") || !f["name"].is_string() || !f.contains("extensions") ||
            !f["extensions"].is_array())
            return fail(invalid_argument(key, "filters", expected));
        FileFilter filter{f["name"].get<std::string>(), {}};
        for (const json& e : f["extensions"]) {
            if (!e.is_string() || e.get<std::string>().empty())
                return fail(invalid_argument(key, "filters", expected));
            std::string ext = e.get<std::string>();
            // One leading dot is dropped, so ".vtj" and "vtj" are the same and ".tar.gz" becomes
            // "tar.gz"; a lone "." is kept, since removing it would leave an empty extension.
            if (ext.size() > 1 && ext.front() == '.') ext.erase(0, 1);
            filter.extensions.push_back(std::move(ext));
        }
        if (filter.extensions.empty()) return fail(invalid_argument(key, "filters", expected));
        filters.push_back(std::move(filter));
    }
    return filters;
}

// A dialog's optional title, empty when absent.
Result<std::string> read_title(std::string_view key, const json& args) {
    auto text = optional_text(args, key, "title");
    if (!text) return text.failure();
    return text->value_or("");
}

// An optional true-or-false argument, `fallback` when absent.
Result<bool> read_flag(std::string_view key, const json& args, const char* name, bool fallback) {
    auto flag = optional_bool(args, key, name);
    if (!flag) return flag.failure();
    return flag->value_or(fallback);
}

// What the open and save dialogs both read last: the default path and the
// filters.
template <class Request>
Result<Request> with_place_and_filters(std::string_view key, const json& args, Request request) {
    // `request` arrives with its other fields already filled; an absent path stays an empty
    // optional, distinct from an empty text.
    auto place = optional_text(args, key, "defaultPath");
    if (!place) return place.failure();
    request.default_path = *std::move(place);
    auto filters = parse_filters(key, args);
    if (!filters) return filters.failure();
    request.filters = *std::move(filters);
    return request;
}

}  // namespace

Result<OpenRequest> parse_open(const json& args) {
    constexpr std::string_view key = "dialog:open";
    OpenRequest request;
    auto title = read_title(key, args);
    if (!title) return title.failure();
    request.title = *std::move(title);
    auto multiple = read_flag(key, args, "multiple", request.multiple);
    if (!multiple) return multiple.failure();
    request.multiple = *multiple;
    auto directory = read_flag(key, args, "directory", request.directory);
    if (!directory) return directory.failure();
    request.directory = *directory;
    return with_place_and_filters(key, args, std::move(request));
}

Result<SaveRequest> parse_save(const json& args) {
    constexpr std::string_view key = "dialog:save";
    SaveRequest request;
    auto title = read_title(key, args);
    if (!title) return title.failure();
    request.title = *std::move(title);
    return with_place_and_filters(key, args, std::move(request));
}

Result<MessageRequest> parse_message(const json& args) {
    constexpr std::string_view key = "dialog:message";
    MessageRequest request;
    auto text = required_text(args, key, "message");
    if (!text) return text.failure();
    request.message = *std::move(text);
    auto title = read_title(key, args);
    if (!title) return title.failure();
    request.title = *std::move(title);
    auto kind = optional_text(args, key, "kind", "\"info\", \"warning\" or \"error\"");
    if (!kind) return kind.failure();
    // Failure was ruled out above; this tests the optional inside the Result, so an absent kind
    // keeps Info.
    if (*kind) {
        if (**kind == "info")
            request.kind = MessageKind::Info;
        else if (**kind == "warning")
            request.kind = MessageKind::Warning;
        else if (**kind == "error")
            request.kind = MessageKind::Error;
        else
            return fail(invalid_argument(key, "kind", "\"info\", \"warning\" or \"error\""));
    }

    const char* expected = "{yes?, no?, cancel?} or a list of one to three labels";
    auto label_of = [](const json& v) { return v.is_string() && !v.get<std::string>().empty(); };
    if (!absent(args, "buttons")) {
        const json& b = args.at("buttons");
        if (b.is_array()) {
            // An empty list is refused here, whereas an empty object passes and gets the default
            // button below.
            if (b.empty() || b.size() > 3) return fail(invalid_argument(key, "buttons", expected));
            // Roles go by position: ["Save", "Discard"] makes Save the yes button and Discard the
            // no button, without a cancel.
            constexpr Role roles[] = {Role::Yes, Role::No, Role::Cancel};
            for (std::size_t i = 0; i < b.size(); ++i) {
                if (!label_of(b[i])) return fail(invalid_argument(key, "buttons", expected));
                request.buttons.push_back({roles[i], b[i].get<std::string>()});
            }
        } else if (b.is_object()) {
            // Checks every entry before any button is added, so an unknown name or an empty label
            // is refused rather than ignored.
            for (const auto& [name, value] : b.items()) {
                const bool known = name == "yes" || name == "no" || name == "cancel" || name == "ok";
                if (!known || !label_of(value)) return fail(invalid_argument(key, "buttons", expected));
            }
            // Both names stand for Role::Yes, and the answer is found by role, so two such buttons
            // could not be told apart.
            if (b.contains("yes") && b.contains("ok")) return fail(invalid_argument(key, "buttons", expected));
            // Added in a fixed order instead of the object's own: {cancel, yes} still gives yes,
            // then cancel.
            for (const char* name : {"yes", "ok"})
                if (b.contains(name)) request.buttons.push_back({Role::Yes, b[name].get<std::string>()});
            if (b.contains("no")) request.buttons.push_back({Role::No, b["no"].get<std::string>()});
            if (b.contains("cancel")) request.buttons.push_back({Role::Cancel, b["cancel"].get<std::string>()});
        } else {
            return fail(invalid_argument(key, "buttons", expected));
        }
    }
    // No buttons are left here when the argument is absent, null or {}; this keeps the list from
    // being empty.
    if (request.buttons.empty()) request.buttons.push_back({Role::Yes, std::string(kDefaultButton)});
    return request;
}

std::string extension_pattern(std::string_view extension) {
    if (extension == "*") return "*";
    std::string pattern = "*.";
    for (char c : extension) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (letter) {
            pattern += '[';
            // ASCII upper and lower case differ only in bit 0x20: 'v' (0x76) | 0x20 stays 'v', and
            // & ~0x20 gives 'V' (0x56).
            pattern += static_cast<char>(c | 0x20);
            pattern += static_cast<char>(c & ~0x20);
            pattern += ']';
        } else if (c == '*' || c == '?' || c == '[') {
            // A wildcard in brackets matches itself: "a*" gives "*.[aA][*]".
            pattern += '[';
            pattern += c;
            pattern += ']';
        } else {
            pattern += c;
        }
    }
    return pattern;
}

std::string complete_extension(const std::string& path, const FileFilter& chosen) {
    if (chosen.extensions.empty()) return path;
    if (std::find(chosen.extensions.begin(), chosen.extensions.end(), "*") != chosen.extensions.end()) return path;
    const auto slash = path.find_last_of('/');
    const std::string_view name = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
    // A path ending in a slash has no file name to complete.
    if (name.empty()) return path;
    // A leading dot marks a hidden file, not an extension.
    if (name.find('.', 1) != std::string_view::npos) return path;
    // With first extension "vtj", "/tmp/.plan" becomes "/tmp/.plan.vtj", while "/tmp/plan.txt" was
    // returned unchanged above.
    return path + "." + chosen.extensions.front();
}

std::optional<std::string> message_answer(const std::vector<Button>& buttons, std::optional<Role> used) {
    auto label = [&](Role role) -> std::optional<std::string> {
        for (const auto& b : buttons)
            if (b.role == role) return b.label;
        return std::nullopt;
    };
    // A role that has no button yields no answer; the fallback to cancel and then no applies only
    // when no button was used.
    if (used) return label(*used);
    if (auto cancel = label(Role::Cancel)) return cancel;
    return label(Role::No);
}

// Doubling the mark makes it literal: "a_b" becomes "a__b".
std::string literal_label(std::string_view label) {
    std::string out;
    for (char c : label) {
        out += c;
        if (c == '_') out += '_';
    }
    return out;
}

}  // namespace wshell::services::dialog
