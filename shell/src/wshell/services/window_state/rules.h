// The window-state service's rules: the state file, and whether a stored
// place still shows on a screen.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "../rules.h"

namespace wshell::services::window_state {

struct WindowState {
    int x = 0, y = 0;
    int width = 0, height = 0;  // of the window's content, as gtk_window_resize takes it
    bool maximized = false;
    bool operator==(const WindowState&) const = default;
};
using StateMap = std::map<std::string, WindowState, std::less<>>;

inline constexpr std::string_view kStateFileName = ".window-state.json";

// Unreadable text gives an empty map; an entry that is not a full record is
// left out.
StateMap parse_state_file(std::string_view text);
std::string state_file_text(const StateMap& states);

// `stored` with the properties named by `flags` taken from `now`.
WindowState merge_state(const WindowState& stored, const WindowState& now, unsigned flags);

struct Rect {
    int x, y, width, height;
};
// Whether a window placed as `state` shows on one of the monitors.
bool lies_on_a_screen(const WindowState& state, const std::vector<Rect>& monitors);

}  // namespace wshell::services::window_state
