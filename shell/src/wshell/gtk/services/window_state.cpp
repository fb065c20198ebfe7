// Window state: the size, place and maximized state of each followed window,
// restored before the window is shown and stored when it closes and when the
// program ends. The size is the content's, as gtk_window_resize takes it, and
// the place the one gtk_window_move takes, so that a stored state comes back
// exactly, without growing by the frame or drifting by its offset.
#include <algorithm>
#include <map>
#include <memory>

#include "../gobj.h"
#include "../internal.h"
#include "common.h"
#include "../../services/services.h"
#include "../../services/window_state/rules.h"

namespace wshell::gtk {
namespace {

namespace rules = services::window_state;
using services::json;
using rules::WindowState;

// One tracker is shared by the service's callbacks and by each Follow, so it outlives its entry in
// `trackers` while a window still points to it. Signals write `live`, save() folds `live` into
// `stored`, and restoring reads `stored` alone.
struct Tracker {
    unsigned flags = kStateAll;
    std::vector<std::string> excluded;
    std::string folder, path;
    rules::StateMap stored;  // the file's records, as last read or written
    rules::StateMap live;    // windows followed in this run, as last seen

    bool excludes(const std::string& label) const {
        return std::find(excluded.begin(), excluded.end(), label) != excluded.end();
    }

    // A file that cannot be read, as on a first run, leaves `stored` as it was: empty at start-up.
    void load() {
        char* text = nullptr;
        gsize length = 0;
        if (g_file_get_contents(path.c_str(), &text, &length, nullptr)) {
            CharPtr owned(text);
            stored = rules::parse_state_file(std::string_view(text, length));
        }
    }

    // Records of windows not opened in this run stay in `stored` and are written back. `live` is
    // never emptied, so a window closed earlier is merged again at each later save.
    void save(unsigned with_flags) {
        for (const auto& [label, now] : live) {
            auto it = stored.find(label);
            stored[label] = rules::merge_state(it == stored.end() ? WindowState{} : it->second, now, with_flags);
        }
        const std::string text = rules::state_file_text(stored);
        // The result is not checked: without the folder, the write below fails and reports it.
        g_mkdir_with_parents(folder.c_str(), 0700);
        GError* error = nullptr;
        if (!g_file_set_contents(path.c_str(), text.data(), static_cast<gssize>(text.size()), &error)) {
            ErrorPtr owned(error);
            std::fprintf(stderr, "état des fenêtres non enregistré : %s\n", error->message);
        }
    }
};

// One tracker per application; main thread only.
std::map<App*, std::shared_ptr<Tracker>> trackers;

std::vector<rules::Rect> monitors() {
    std::vector<rules::Rect> out;
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return out;
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
        GdkRectangle r;
        gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &r);
        out.push_back({r.x, r.y, r.width, r.height});
    }
    return out;
}

// Each flag gates its own part, so a caller can restore the size alone, for instance.
void apply(GtkWindow* window, const WindowState& s, unsigned flags) {
    if ((flags & kStateSize) && s.width > 0 && s.height > 0) {
        // The default size counts only until the window is first shown; the resize also acts on a
        // window already on screen, which restore_state may pass.
        gtk_window_set_default_size(window, s.width, s.height);
        gtk_window_resize(window, s.width, s.height);
    }
    if ((flags & kStatePosition) && rules::lies_on_a_screen(s, monitors())) {
        // Drops the centring that the window's configuration may have asked for, so that it does
        // not compete with the stored place.
        gtk_window_set_position(window, GTK_WIN_POS_NONE);
        gtk_window_move(window, s.x, s.y);
    }
    if (flags & kStateMaximized) {
        if (s.maximized)
            gtk_window_maximize(window);
        else if (gtk_widget_get_mapped(GTK_WIDGET(window)))
            gtk_window_unmaximize(window);
    }
}

// What is followed of one window, freed with it.
struct Follow {
    std::shared_ptr<Tracker> tracker;
    std::string label;
    // Stays false until a first geometry or a maximized state is seen. Until then publish() does
    // nothing, so a window that was never shown cannot put an empty state over its stored record.
    bool known = false;
    WindowState now, before;  // `before`: the normal place prior to the last change
};

// A window not yet realized has no GdkWindow and counts as neither.
bool maximized_or_fullscreen(GtkWidget* widget) {
    GdkWindow* gdk = gtk_widget_get_window(widget);
    if (!gdk) return false;
    const GdkWindowState state = gdk_window_get_state(gdk);
    return state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN);
}

void publish(Follow& f) {
    if (f.known) f.tracker->live[f.label] = f.now;
}

// Keeps `now` at the normal geometry: events of an unmapped, maximized or fullscreen window are
// ignored, so leaving those states has a size to return to. FALSE lets GTK go on handling the
// event.
gboolean on_configure(GtkWidget* widget, GdkEventConfigure*, gpointer p) {
    auto* f = static_cast<Follow*>(p);
    shielded("suivi de la fenêtre", [&] {
        if (!gtk_widget_get_mapped(widget) || maximized_or_fullscreen(widget)) return;
        WindowState s = f->now;
        gtk_window_get_size(GTK_WINDOW(widget), &s.width, &s.height);
        gtk_window_get_position(GTK_WINDOW(widget), &s.x, &s.y);
        s.maximized = false;
        // A repeated event with the same geometry must stop here, or `before` would become a copy
        // of `now` and the previous place would be lost.
        if (f->known && s == f->now) return;
        // The first geometry fills both, so `before` holds a real place as soon as a configure
        // event has been taken.
        f->before = f->known ? f->now : s;
        f->now = s;
        f->known = true;
        publish(*f);
    });
    return FALSE;
}

gboolean on_window_state(GtkWidget* widget, GdkEventWindowState* event, gpointer p) {
    auto* f = static_cast<Follow*>(p);
    shielded("suivi de la fenêtre", [&] {
        const bool maximized = event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
        // Only the change to maximized counts: this signal also comes for other state changes,
        // such as focus, and those must not swap the geometry again.
        if (maximized && !f->now.maximized && f->known) {
            // The window manager may configure the maximized size before it
            // says the window is maximized: that size is not the normal one.
            int w = 0, h = 0;
            gtk_window_get_size(GTK_WINDOW(widget), &w, &h);
            // Say the window is 800x600 and is configured to 1920x1080 before the state event.
            // on_configure has then put 800x600 in `before` and 1920x1080 in `now`; the current
            // size equals `now`, so 800x600 is taken back as the normal size.
            if (w == f->now.width && h == f->now.height) f->now = f->before;
        }
        f->now.maximized = maximized;
        // A window maximized before any geometry was taken is recorded too; its size and place are
        // then still WindowState's defaults, and apply() skips a size that is not positive.
        if (maximized) f->known = true;
        publish(*f);
    });
    return FALSE;
}

// Works from the Follow alone: GtkWebWindow connects its own destroy handler in its constructor,
// so that one runs first and has already deleted the window object.
void on_destroy(GtkWidget*, gpointer p) {
    auto* f = static_cast<Follow*>(p);
    shielded("enregistrement de l'état de la fenêtre", [&] {
        publish(*f);
        f->tracker->save(f->tracker->flags);
    });
}

void follow(const std::shared_ptr<Tracker>& tracker, WebWindow& w) {
    auto* f = new Follow{tracker, w.label()};
    GtkWindow* window = w.gtk_window();
    // The window owns the Follow and frees it when finalized, after "destroy" has been emitted, so
    // the handlers below can use the raw pointer. Call follow() once per window: setting this key
    // again would free the first Follow while its handlers still point to it.
    g_object_set_data_full(G_OBJECT(window), "wshell-window-state", f, [](gpointer p) { delete static_cast<Follow*>(p); });
    g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), f);
    g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), f);
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), f);
}

// Null before the service's init and after its on_exit; save_window_states then does nothing.
std::shared_ptr<Tracker> tracker_of(App& app) {
    auto it = trackers.find(&app);
    return it == trackers.end() ? nullptr : it->second;
}

// The flags of a call, or the service's own.
std::optional<unsigned> flags_of(const json& args, unsigned fallback) {
    auto it = args.find("flags");
    if (it == args.end() || it->is_null()) return fallback;
    // The range is checked on the wide value, before the cast: 4294967297 would otherwise be
    // narrowed to 1 and pass. Negative and fractional numbers are refused as well, and the callers
    // turn nullopt into a rejection.
    if (!it->is_number_unsigned() || it->get<unsigned long long>() > 0xFFFF) return std::nullopt;
    return static_cast<unsigned>(it->get<unsigned long long>());
}

const char* kFlagsError = "an unsigned number of flags (size 1, position 2, maximized 4)";

}  // namespace

void save_window_states(App& app) {
    if (auto t = tracker_of(app)) t->save(t->flags);
}

// The closures below share one tracker. Its paths and records are filled in by init, which has to
// run before the first window is created for anything to be restored.
Service window_state_service(unsigned flags, std::vector<std::string> excluded) {
    auto tracker = std::make_shared<Tracker>();
    tracker->flags = flags;
    tracker->excluded = std::move(excluded);

    Service s;
    s.name = "window-state";
    s.init = [tracker](App& app) {
        CharPtr folder(g_build_filename(g_get_user_config_dir(), app.context().config.identifier.c_str(), nullptr));
        CharPtr path(g_build_filename(folder.get(), std::string(rules::kStateFileName).c_str(), nullptr));
        tracker->folder = folder.get();
        tracker->path = path.get();
        tracker->load();
        trackers[&app] = tracker;
    };
    s.on_window_created = [tracker](App&, Window& window) {
        WebWindow& w = as_web_window(window);
        if (tracker->excludes(w.label())) return;
        // Since closing a window saves, one reopened under the same label in this run gets the
        // state it was closed with.
        if (auto it = tracker->stored.find(w.label()); it != tracker->stored.end())
            apply(w.gtk_window(), it->second, tracker->flags);
        follow(tracker, w);
    };
    // Windows still open are saved from their last published state, without asking GTK again.
    s.on_exit = [tracker](App& app) {
        tracker->save(tracker->flags);
        trackers.erase(&app);
    };
    s.operations["filename"] = with_args([](App&, Invoke& call, const json&) {
        call.responder.resolve(json_text(std::string(rules::kStateFileName)));
    });
    s.operations["save_window_state"] = with_args([tracker](App&, Invoke& call, const json& args) {
        // Flags given here hold for this call only; the service's own are unchanged.
        auto with = flags_of(args, tracker->flags);
        if (!with) return call.responder.reject(services::invalid_argument(call.name, "flags", kFlagsError));
        tracker->save(*with);
        call.responder.resolve("null");
    });
    s.operations["restore_state"] = with_args([tracker](App& app, Invoke& call, const json& args) {
        auto label = services::text_arg(args, "label");
        if (!label) return call.responder.reject(services::invalid_argument(call.name, "label", "a text"));
        auto with = flags_of(args, tracker->flags);
        if (!with) return call.responder.reject(services::invalid_argument(call.name, "flags", kFlagsError));
        Window* window = app.window(*label);
        if (!window) return call.responder.reject("no window labelled `" + *label + "`");
        // This goes back to the last save, not to the latest geometry in `live`. A window without
        // a record is left alone and the call still succeeds.
        if (auto it = tracker->stored.find(window->label()); it != tracker->stored.end())
            apply(as_web_window(*window).gtk_window(), it->second, *with);
        call.responder.resolve("null");
    });
    return s;
}

}  // namespace wshell::gtk
