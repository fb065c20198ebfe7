// Whether a web view composites its pages with GL. Where GL is rendered in
// software (as under Xvfb, in most virtual machines and remote desktops),
// compositing costs more than it gives: the first frames of a page take
// about twice as long and the process tree holds about a third more memory.
#pragma once

#include <optional>
#include <string_view>

namespace wshell {

enum class Compositing {
    Never,          // the engine paints without GL
    EngineDefault,  // left to the engine
};

// The environment variable that forces either path: "never" or "default".
inline constexpr const char* kCompositingVariable = "VELTRISCA_COMPOSITING";

// The choice for the display's GL renderer string, or for no GL at all.
Compositing compositing_for_renderer(std::optional<std::string_view> gl_renderer);

// The path that the variable's value forces, if it names one.
std::optional<Compositing> forced_compositing(const char* value);

}  // namespace wshell
