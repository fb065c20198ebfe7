// What the GTK services of the window shell (dialogs, window state, drops,
// web-view windows, process) need of its core: the GTK objects behind a
// window, window creation, and event delivery. Only files under wshell/gtk
// include this header.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "../wshell.h"

namespace wshell::gtk {

// The window as the core keeps it.
class WebWindow : public Window {
public:
    virtual GtkWindow* gtk_window() const = 0;
    virtual WebKitWebView* web_view() const = 0;
    virtual const WindowConfig& config() const = 0;
    // Sends an event to this window's page (queued until the page is ready).
    virtual void emit(std::string_view event, std::string_view payload_json) = 0;
};

WebWindow& as_web_window(Window& w);

// Every window that exists, in creation order.
std::vector<WebWindow*> windows(App& app);

// Creates a window with its web view from settings (the page address is a
// path of the shell's own origin). Runs the services' on_window_created
// hooks before the window is shown. Main thread; fails when the label is
// taken or the settings are refused.
Result<WebWindow*> create_window(App& app, const WindowConfig& config);

// The window whose web view made a call.
WebWindow* caller_window(App& app, const Caller& caller);

// The X server time of now, for presenting a window so that the window
// manager lets it come forward; GDK_CURRENT_TIME elsewhere.
guint32 current_event_time(GtkWindow* window);

}  // namespace wshell::gtk
