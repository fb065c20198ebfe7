/*
 * Decides from a GL renderer string, or from an override value, whether pages are composited with
 * GL. The two decisions are independent, and an empty optional from the override leaves the choice
 * to the caller.
 */
#include "rendering.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace wshell {

namespace {

// `lower_word` must already be lower-case, since only `text` is folded.
bool contains_folded(std::string_view text, std::string_view lower_word) {
    std::string folded(text);
    std::transform(folded.begin(), folded.end(), folded.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return folded.find(lower_word) != std::string::npos;
}

}  // namespace

Compositing compositing_for_renderer(std::optional<std::string_view> gl_renderer) {
    // No GL at all and a renderer without a name are both treated like software rendering.
    if (!gl_renderer || gl_renderer->empty()) return Compositing::Never;
    // Mesa's two software rasterizers and Google's.
    for (std::string_view software : {"llvmpipe", "softpipe", "swiftshader"})
        if (contains_folded(*gl_renderer, software)) return Compositing::Never;
    return Compositing::EngineDefault;
}

std::optional<Compositing> forced_compositing(const char* value) {
    if (!value) return std::nullopt;
    const std::string_view v(value);
    if (v == "never") return Compositing::Never;
    if (v == "default") return Compositing::EngineDefault;
    return std::nullopt;
}

}  // namespace wshell
