// The display's GL, asked once, and the compositing path of every web view.
#pragma once

#include <optional>
#include <string>

#include "../rendering.h"

namespace wshell::gtk {

// The GL renderer string of a context that GDK makes for a small window of
// its own; nothing when the display offers no GL. Main thread, after GTK is
// initialised.
std::optional<std::string> display_gl_renderer();

// The path for this process's web views: the one that kCompositingVariable
// forces, else the one the display's renderer calls for. Decided on the
// first call (main thread), before the first page loads.
Compositing web_view_compositing();

}  // namespace wshell::gtk
