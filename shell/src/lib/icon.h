// The default window icon: the application icon, embedded in the executable
// in six sizes (16, 24, 32, 48, 64 and 256 pixels square, PNG).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "wshell/context.h"

namespace vlt {

// Linux has no system large-icon metric: sizes below 1 become this.
inline constexpr int kDefaultIconSize = 32;

// The icon at width x height (below 1: 32), from the best of the embedded
// sizes, as RGBA rows. On failure a warning record and nothing.
std::optional<wshell::Icon> load_default_window_icon(int width = 0, int height = 0);

// Index of the stored size to scale from: the smallest that covers both
// width and height, else the largest. `sizes` ascending, not empty.
std::size_t best_icon_size(std::span<const int> sizes, int width, int height);

// wshell::decode_icon, with the warning record on failure.
std::optional<wshell::Icon> load_window_icon(std::string_view bytes, int width, int height);

}  // namespace vlt
