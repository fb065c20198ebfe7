// The web-view service: windows that pages create, the label each page is
// told, and native file drops. WebKit gives the page's own drop events File
// objects without paths, so the paths come from the view's GTK drag signals,
// connected before WebKit's own handlers and always passing them on; no drag
// target is set on the view, which keeps WebKit's own.
#include <memory>

#include "../gobj.h"
#include "../internal.h"
#include "common.h"
#include "../../services/services.h"
#include "../../services/webview/rules.h"

namespace wshell::gtk {
namespace {

using services::json;

// ---- drops ----

constexpr std::string_view kEnter = "vlt://drag-enter";
constexpr std::string_view kOver = "vlt://drag-over";
constexpr std::string_view kDrop = "vlt://drag-drop";
constexpr std::string_view kLeave = "vlt://drag-leave";

// One view's drag in progress, freed with the view.
struct DropState {
    App* app;
    GtkWidget* view;  // owns this state
    GdkDragContext* context = nullptr;  // compared only, never dereferenced
    std::vector<std::string> paths;
    bool entered = false;      // the page was told of this drag
    bool drop_waiting = false; // dropped before its data arrived
    double x = 0, y = 0;
    guint leave_source = 0;

    ~DropState() {
        if (leave_source) g_source_remove(leave_source);
    }

    void reset(GdkDragContext* next) {
        context = next;
        paths.clear();
        entered = drop_waiting = false;
    }
};

void send(DropState& s, GtkWidget* view, std::string_view event, bool with_paths) {
    for (WebWindow* w : windows(*s.app)) {
        if (GTK_WIDGET(w->web_view()) != view) continue;
        const double zoom = webkit_web_view_get_zoom_level(w->web_view());
        w->emit(event, with_paths ? services::webview::drop_payload(s.paths, s.x, s.y, zoom) : "null");
    }
}

void cancel_leave(DropState& s) {
    if (s.leave_source) g_source_remove(s.leave_source);
    s.leave_source = 0;
}

gboolean on_drag_motion(GtkWidget* view, GdkDragContext* context, gint x, gint y, guint, gpointer p) {
    auto* s = static_cast<DropState*>(p);
    shielded("glisser-déposer", [&] {
        cancel_leave(*s);
        if (context != s->context) s->reset(context);
        s->x = x;
        s->y = y;
        if (s->entered) send(*s, view, kOver, true);
    });
    return FALSE;  // WebKit's own handler decides
}

// WebKit asks for the drag's data as soon as it enters; its text/uri-list
// carries the paths.
void on_drag_data_received(GtkWidget* view, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint, guint,
                           gpointer p) {
    auto* s = static_cast<DropState*>(p);
    shielded("glisser-déposer", [&] {
        if (context != s->context) s->reset(context);
        gchar** uris = gtk_selection_data_get_uris(data);
        if (!uris) return;
        std::vector<std::string> paths;
        for (gchar** u = uris; *u; ++u) {
            CharPtr path(g_filename_from_uri(*u, nullptr, nullptr));
            if (path) paths.emplace_back(path.get());
        }
        g_strfreev(uris);
        if (paths.empty() || s->entered) return;
        s->paths = std::move(paths);
        s->entered = true;
        send(*s, view, kEnter, true);
        if (s->drop_waiting) {
            send(*s, view, kDrop, true);
            s->reset(nullptr);
        }
    });
}

gboolean on_drag_drop(GtkWidget* view, GdkDragContext* context, gint x, gint y, guint, gpointer p) {
    auto* s = static_cast<DropState*>(p);
    shielded("glisser-déposer", [&] {
        cancel_leave(*s);  // GTK says "leave" just before every drop
        if (context != s->context) s->reset(context);
        s->x = x;
        s->y = y;
        if (s->entered) {
            send(*s, view, kDrop, true);
            s->reset(nullptr);
        } else {
            s->drop_waiting = true;
        }
    });
    return FALSE;
}

void on_drag_leave(GtkWidget*, GdkDragContext*, guint, gpointer p) {
    auto* s = static_cast<DropState*>(p);
    shielded("glisser-déposer", [&] {
        if (!s->entered || s->leave_source) return;
        // A drop may follow at once; only a leave that no drop follows is one.
        s->leave_source = g_idle_add(
            [](gpointer data) -> gboolean {
                auto* st = static_cast<DropState*>(data);
                st->leave_source = 0;
                shielded("glisser-déposer", [&] {
                    send(*st, st->view, kLeave, false);
                    st->reset(nullptr);
                });
                return G_SOURCE_REMOVE;
            },
            s);
    });
}

void follow_drops(App& app, WebWindow& w) {
    GtkWidget* view = GTK_WIDGET(w.web_view());
    auto* s = new DropState{&app, view};
    g_object_set_data_full(G_OBJECT(view), "wshell-drop-state", s, [](gpointer p) { delete static_cast<DropState*>(p); });
    g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), s);
    g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data_received), s);
    g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), s);
    g_signal_connect(view, "drag-leave", G_CALLBACK(on_drag_leave), s);
}

void create_webview_window(App& app, Invoke& call, const json& args) {
    auto config = services::webview::parse_webview_window(args);
    if (!config) return call.responder.reject(config.error());
    if (auto w = create_window(app, *config); !w) return call.responder.reject(w.error());
    call.responder.resolve("null");
}

}  // namespace

Service webview_service() {
    Service s;
    s.name = "webview";
    s.on_window_created = [](App& app, Window& window) {
        WebWindow& w = as_web_window(window);
        if (w.config().drag_drop_enabled) follow_drops(app, w);
    };
    s.operations["create_webview_window"] = with_args(create_webview_window);
    return s;
}

}  // namespace wshell::gtk
