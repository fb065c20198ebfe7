#include "rules.h"

#include <algorithm>
#include <cmath>

#include "../context.h"
#include "services.h"
#include "../json_text.h"

namespace wshell::gtk::rules {
namespace {

bool absent(const json& args, const char* name) {
    auto it = args.find(name);
    return it == args.end() || it->is_null();
}

// An optional text argument; false when it is there with another kind.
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

Result<std::vector<FileFilter>> parse_filters(std::string_view key, const json& args) {
    std::vector<FileFilter> filters;
    if (absent(args, "filters")) return {filters, {}};
    const json& list = args.at("filters");
    const char* expected = "a list of {name, extensions: [texts]}";
    if (!list.is_array()) return Result<std::vector<FileFilter>>::fail(invalid_argument(key, "filters", expected));
    for (const json& f : list) {
        if (!f.is_object() || !f.contains("name") || !f["name"].is_string() || !f.contains("extensions") ||
            !f["extensions"].is_array())
            return Result<std::vector<FileFilter>>::fail(invalid_argument(key, "filters", expected));
        FileFilter filter{f["name"].get<std::string>(), {}};
        for (const json& e : f["extensions"]) {
            if (!e.is_string() || e.get<std::string>().empty())
                return Result<std::vector<FileFilter>>::fail(invalid_argument(key, "filters", expected));
            std::string ext = e.get<std::string>();
            if (ext.size() > 1 && ext.front() == '.') ext.erase(0, 1);
            filter.extensions.push_back(std::move(ext));
        }
        if (filter.extensions.empty()) return Result<std::vector<FileFilter>>::fail(invalid_argument(key, "filters", expected));
        filters.push_back(std::move(filter));
    }
    return {filters, {}};
}

// A dialog's optional title; false when it is there and not a text.
bool read_title(const json& args, std::string& title) {
    std::optional<std::string> text;
    if (!optional_text(args, "title", text)) return false;
    title = text.value_or("");
    return true;
}

// What the open and save dialogs both read last: the default path and the
// filters.
template <class Request>
Result<Request> with_place_and_filters(std::string_view key, const json& args, Request request) {
    if (!optional_text(args, "defaultPath", request.default_path))
        return Result<Request>::fail(invalid_argument(key, "defaultPath", "a text"));
    auto filters = parse_filters(key, args);
    if (!filters.value) return Result<Request>::fail(filters.error);
    request.filters = std::move(*filters.value);
    return {std::move(request), {}};
}

}  // namespace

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
        return Result<json>::fail("invalid arguments for `" + std::string(key) + "`: expected a JSON object");
    return {std::move(args), {}};
}

// ---- dialogs ----

Result<OpenRequest> parse_open(const json& args) {
    constexpr std::string_view key = "dialog:open";
    OpenRequest request;
    if (!read_title(args, request.title)) return Result<OpenRequest>::fail(invalid_argument(key, "title", "a text"));
    if (!optional_bool(args, "multiple", request.multiple))
        return Result<OpenRequest>::fail(invalid_argument(key, "multiple", "true or false"));
    if (!optional_bool(args, "directory", request.directory))
        return Result<OpenRequest>::fail(invalid_argument(key, "directory", "true or false"));
    return with_place_and_filters(key, args, std::move(request));
}

Result<SaveRequest> parse_save(const json& args) {
    constexpr std::string_view key = "dialog:save";
    SaveRequest request;
    if (!read_title(args, request.title)) return Result<SaveRequest>::fail(invalid_argument(key, "title", "a text"));
    return with_place_and_filters(key, args, std::move(request));
}

Result<MessageRequest> parse_message(const json& args) {
    constexpr std::string_view key = "dialog:message";
    MessageRequest request;
    std::optional<std::string> text;
    if (!optional_text(args, "message", text) || !text)
        return Result<MessageRequest>::fail(invalid_argument(key, "message", "a text"));
    request.message = *text;
    std::optional<std::string> title;
    if (!optional_text(args, "title", title)) return Result<MessageRequest>::fail(invalid_argument(key, "title", "a text"));
    request.title = title.value_or("");
    std::optional<std::string> kind;
    if (!optional_text(args, "kind", kind))
        return Result<MessageRequest>::fail(invalid_argument(key, "kind", "\"info\", \"warning\" or \"error\""));
    if (kind) {
        if (*kind == "info")
            request.kind = MessageKind::Info;
        else if (*kind == "warning")
            request.kind = MessageKind::Warning;
        else if (*kind == "error")
            request.kind = MessageKind::Error;
        else
            return Result<MessageRequest>::fail(invalid_argument(key, "kind", "\"info\", \"warning\" or \"error\""));
    }

    const char* expected = "{yes?, no?, cancel?} or a list of one to three labels";
    auto label_of = [](const json& v) { return v.is_string() && !v.get<std::string>().empty(); };
    if (!absent(args, "buttons")) {
        const json& b = args.at("buttons");
        if (b.is_array()) {
            if (b.empty() || b.size() > 3) return Result<MessageRequest>::fail(invalid_argument(key, "buttons", expected));
            constexpr Role roles[] = {Role::Yes, Role::No, Role::Cancel};
            for (std::size_t i = 0; i < b.size(); ++i) {
                if (!label_of(b[i])) return Result<MessageRequest>::fail(invalid_argument(key, "buttons", expected));
                request.buttons.push_back({roles[i], b[i].get<std::string>()});
            }
        } else if (b.is_object()) {
            for (const auto& [name, value] : b.items()) {
                const bool known = name == "yes" || name == "no" || name == "cancel" || name == "ok";
                if (!known || !label_of(value)) return Result<MessageRequest>::fail(invalid_argument(key, "buttons", expected));
            }
            if (b.contains("yes") && b.contains("ok")) return Result<MessageRequest>::fail(invalid_argument(key, "buttons", expected));
            for (const char* name : {"yes", "ok"})
                if (b.contains(name)) request.buttons.push_back({Role::Yes, b[name].get<std::string>()});
            if (b.contains("no")) request.buttons.push_back({Role::No, b["no"].get<std::string>()});
            if (b.contains("cancel")) request.buttons.push_back({Role::Cancel, b["cancel"].get<std::string>()});
        } else {
            return Result<MessageRequest>::fail(invalid_argument(key, "buttons", expected));
        }
    }
    if (request.buttons.empty()) request.buttons.push_back({Role::Yes, std::string(kDefaultButton)});
    return {std::move(request), {}};
}

std::string extension_pattern(std::string_view extension) {
    if (extension == "*") return "*";
    std::string pattern = "*.";
    for (char c : extension) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (letter) {
            pattern += '[';
            pattern += static_cast<char>(c | 0x20);
            pattern += static_cast<char>(c & ~0x20);
            pattern += ']';
        } else if (c == '*' || c == '?' || c == '[') {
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
    if (name.empty()) return path;
    // A leading dot marks a hidden file, not an extension.
    if (name.find('.', 1) != std::string_view::npos) return path;
    return path + "." + chosen.extensions.front();
}

std::optional<std::string> message_answer(const std::vector<Button>& buttons, std::optional<Role> used) {
    auto label = [&](Role role) -> std::optional<std::string> {
        for (const auto& b : buttons)
            if (b.role == role) return b.label;
        return std::nullopt;
    };
    if (used) return label(*used);
    if (auto cancel = label(Role::Cancel)) return cancel;
    return label(Role::No);
}

std::string literal_label(std::string_view label) {
    std::string out;
    for (char c : label) {
        out += c;
        if (c == '_') out += '_';
    }
    return out;
}

// ---- logging ----

Result<PageRecord> parse_log(const json& args) {
    constexpr std::string_view key = "log:log";
    const char* levels = "a level 1 to 5 or \"error\", \"warn\", \"info\", \"debug\", \"trace\"";
    PageRecord record{logging::Level::Info, {}, {}};
    if (absent(args, "level")) return Result<PageRecord>::fail(invalid_argument(key, "level", levels));
    const json& level = args.at("level");
    static constexpr std::pair<std::string_view, logging::Level> names[] = {
        {"error", logging::Level::Error}, {"warn", logging::Level::Warn},   {"info", logging::Level::Info},
        {"debug", logging::Level::Debug}, {"trace", logging::Level::Trace},
    };
    if (level.is_number_integer()) {
        const auto n = level.get<long long>();
        if (n < 1 || n > 5) return Result<PageRecord>::fail(invalid_argument(key, "level", levels));
        record.level = static_cast<logging::Level>(n);
    } else if (level.is_string()) {
        const auto text = level.get<std::string>();
        auto it = std::find_if(std::begin(names), std::end(names), [&](const auto& p) { return p.first == text; });
        if (it == std::end(names)) return Result<PageRecord>::fail(invalid_argument(key, "level", levels));
        record.level = it->second;
    } else {
        return Result<PageRecord>::fail(invalid_argument(key, "level", levels));
    }
    std::optional<std::string> message;
    if (!optional_text(args, "message", message) || !message)
        return Result<PageRecord>::fail(invalid_argument(key, "message", "a text"));
    record.message = std::move(*message);
    if (!optional_text(args, "location", record.location))
        return Result<PageRecord>::fail(invalid_argument(key, "location", "a text"));
    return {std::move(record), {}};
}

// ---- web-view windows ----

Result<WindowConfig> parse_webview_window(const json& args) {
    constexpr std::string_view key = "webview:create_webview_window";
    WindowConfig config;
    std::optional<std::string> label;
    if (!optional_text(args, "label", label) || !label || label->empty())
        return Result<WindowConfig>::fail(invalid_argument(key, "label", "a non-empty text"));
    config.label = *label;
    std::optional<std::string> url;
    const char* page = "a page of the shell's own origin, like \"/aide/fr/index.html\"";
    if (!optional_text(args, "url", url)) return Result<WindowConfig>::fail(invalid_argument(key, "url", page));
    config.url = url.value_or("/");
    const std::string own = std::string(kOrigin) + "/";
    if (config.url.find("://") != std::string::npos && config.url.rfind(own, 0) != 0 && config.url != kOrigin)
        return Result<WindowConfig>::fail(invalid_argument(key, "url", page));
    if (config.url.rfind("//", 0) == 0) return Result<WindowConfig>::fail(invalid_argument(key, "url", page));
    std::optional<std::string> title;
    if (!optional_text(args, "title", title)) return Result<WindowConfig>::fail(invalid_argument(key, "title", "a text"));
    config.title = title.value_or("");
    for (auto [name, out] : {std::pair{"width", &config.width}, std::pair{"height", &config.height}}) {
        if (absent(args, name)) continue;
        const json& v = args.at(name);
        if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() < 1 || v.get<double>() > 32767)
            return Result<WindowConfig>::fail(invalid_argument(key, name, "a number of pixels from 1 to 32767"));
        *out = v.get<double>();
    }
    return {std::move(config), {}};
}

// ---- window state ----

StateMap parse_state_file(std::string_view text) {
    StateMap states;
    json doc = json::parse(text, nullptr, false);
    if (!doc.is_object()) return states;
    for (const auto& [label, v] : doc.items()) {
        if (!v.is_object()) continue;
        bool full = v.contains("maximized") && v["maximized"].is_boolean();
        for (const char* k : {"x", "y", "width", "height"})
            full = full && v.contains(k) && v[k].is_number_integer() && v[k].get<long long>() >= -1'000'000 &&
                   v[k].get<long long>() <= 1'000'000;
        if (!full) continue;
        states[label] = WindowState{v["x"].get<int>(), v["y"].get<int>(), v["width"].get<int>(),
                                    v["height"].get<int>(), v["maximized"].get<bool>()};
    }
    return states;
}

std::string state_file_text(const StateMap& states) {
    json doc = json::object();
    for (const auto& [label, s] : states)
        doc[label] = {{"x", s.x}, {"y", s.y}, {"width", s.width}, {"height", s.height}, {"maximized", s.maximized}};
    return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

WindowState merge_state(const WindowState& stored, const WindowState& now, unsigned flags) {
    WindowState out = stored;
    if (flags & kStateSize) {
        out.width = now.width;
        out.height = now.height;
    }
    if (flags & kStatePosition) {
        out.x = now.x;
        out.y = now.y;
    }
    if (flags & kStateMaximized) out.maximized = now.maximized;
    return out;
}

bool lies_on_a_screen(const WindowState& s, const std::vector<Rect>& monitors) {
    const long long w = std::max(s.width, 1), h = std::max(s.height, 1);
    for (const Rect& m : monitors) {
        const long long left = std::max<long long>(s.x, m.x), top = std::max<long long>(s.y, m.y);
        const long long right = std::min<long long>(s.x + w, static_cast<long long>(m.x) + m.width);
        const long long bottom = std::min<long long>(s.y + h, static_cast<long long>(m.y) + m.height);
        if (right > left && bottom > top) return true;
    }
    return false;
}

// ---- drops ----

std::string drop_payload(const std::vector<std::string>& paths, double x, double y, double zoom) {
    if (!(zoom > 0)) zoom = 1;
    json payload = {{"paths", paths}, {"position", {{"x", x / zoom}, {"y", y / zoom}}}};
    return json_text(payload);
}

}  // namespace wshell::gtk::rules
