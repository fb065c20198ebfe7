/*
 * Turns a page's arguments into a WindowConfig, stopping at the first one refused so that no
 * half-checked config is returned, and separately builds the JSON text for a native file drop.
 */
#include "rules.h"

#include "../../context.h"
#include "../../json_text.h"

namespace wshell::services::webview {

Result<WindowConfig> parse_webview_window(const json& args) {
    constexpr std::string_view key = "webview:create_webview_window";
    WindowConfig config;
    auto label = required_text(args, key, "label", "a non-empty text");
    if (!label) return label.failure();
    if (label->empty()) return fail(invalid_argument(key, "label", "a non-empty text"));
    config.label = *std::move(label);
    const char* page = "a page of the shell's own origin, like \"/aide/fr/index.html\"";
    auto url = optional_text(args, key, "url", page);
    if (!url) return url.failure();
    config.url = url->value_or("/");
    const std::string own = std::string(kOrigin) + "/";
    // The slash ending `own` keeps a longer host that merely starts like the origin from matching,
    // so the bare origin needs its own test.
    if (config.url.find("://") != std::string::npos && config.url.rfind(own, 0) != 0 && config.url != kOrigin)
        return fail(invalid_argument(key, "url", page));
    // "//host/page" holds no "://" yet names another host.
    if (config.url.rfind("//", 0) == 0) return fail(invalid_argument(key, "url", page));
    auto title = optional_text(args, key, "title");
    if (!title) return title.failure();
    config.title = title->value_or("");
    for (auto [name, out] : {std::pair{"width", &config.width}, std::pair{"height", &config.height}}) {
        if (absent(args, name)) continue;
        const json& v = args.at(name);
        // NaN would pass both comparisons, hence the finite test.
        if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() < 1 || v.get<double>() > 32767)
            return fail(invalid_argument(key, name, "a number of pixels from 1 to 32767"));
        *out = v.get<double>();
    }
    return config;
}

std::string drop_payload(const std::vector<std::string>& paths, double x, double y, double zoom) {
    // Negated so that NaN, like zero or less, becomes 1. At zoom 1.5, an x of 300 is sent as 200.
    if (!(zoom > 0)) zoom = 1;
    json payload = {{"paths", paths}, {"position", {{"x", x / zoom}, {"y", y / zoom}}}};
    return json_text(payload);
}

}  // namespace wshell::services::webview
