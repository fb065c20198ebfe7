/*
 * Converts window placements between JSON text and a StateMap, merges a current placement into a
 * stored one, and tests a placement against the monitors. The functions share no state and touch
 * no file: they work on the values passed in.
 */
#include "rules.h"

#include <algorithm>
#include <cmath>

#include "../../json_text.h"
#include "../services.h"

namespace wshell::services::window_state {

StateMap parse_state_file(std::string_view text) {
    StateMap states;
    // Parsing without exceptions: malformed text yields a discarded value, which is no object.
    json doc = json::parse(text, nullptr, false);
    if (!doc.is_object()) return states;
    for (const auto& [label, v] : doc.items()) {
        if (!v.is_object()) continue;
        bool full = v.contains("maximized") && v["maximized"].is_boolean();
        // `full` is tested first so that a missing key is never read. The range is checked as long
        // long: 3000000000 is refused, not wrapped into an int.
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
    // Invalid UTF-8 in a label is replaced; the default handler would throw.
    return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

WindowState merge_state(const WindowState& stored, const WindowState& now, unsigned flags) {
    WindowState out = stored;
    if (flags & gtk::kStateSize) {
        out.width = now.width;
        out.height = now.height;
    }
    if (flags & gtk::kStatePosition) {
        out.x = now.x;
        out.y = now.y;
    }
    if (flags & gtk::kStateMaximized) out.maximized = now.maximized;
    return out;
}

bool lies_on_a_screen(const WindowState& s, const std::vector<Rect>& monitors) {
    // A size of 0 counts as 1, and long long keeps position plus size from overflowing.
    const long long w = std::max(s.width, 1), h = std::max(s.height, 1);
    for (const Rect& m : monitors) {
        const long long left = std::max<long long>(s.x, m.x), top = std::max<long long>(s.y, m.y);
        const long long right = std::min<long long>(s.x + w, static_cast<long long>(m.x) + m.width);
        const long long bottom = std::min<long long>(s.y + h, static_cast<long long>(m.y) + m.height);
        // One shared pixel is enough, touching edges are not: x = 1920 beside a monitor spanning 0
        // to 1920 gives left = right.
        if (right > left && bottom > top) return true;
    }
    return false;
}

}  // namespace wshell::services::window_state
