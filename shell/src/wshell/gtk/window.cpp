// A window with its web view: its settings, the page script, the page's
// events, and the toolkit's signals, which never outlive it.
#include "core.h"
#include "rendering.h"

namespace wshell::gtk {
namespace {

// Defined in every page before its own scripts run: web/src/shell/page-script.js,
// embedded when the shell is built.
constexpr std::string_view kPageScript =
#include "page_script.inc"
    ;

// A new window's settings, as the configuration gives them.
void apply_settings(GtkWindow* win, const WindowConfig& config) {
    gtk_window_set_title(win, window_title(config.title).c_str());
    gtk_window_set_default_size(win, static_cast<int>(config.width), static_cast<int>(config.height));
    GdkGeometry geometry{};
    int hints = 0;
    if (config.min_width || config.min_height) {
        geometry.min_width = static_cast<int>(config.min_width.value_or(0));
        geometry.min_height = static_cast<int>(config.min_height.value_or(0));
        hints |= GDK_HINT_MIN_SIZE;
    }
    if (config.max_width || config.max_height) {
        geometry.max_width = static_cast<int>(config.max_width.value_or(G_MAXINT16));
        geometry.max_height = static_cast<int>(config.max_height.value_or(G_MAXINT16));
        hints |= GDK_HINT_MAX_SIZE;
    }
    if (hints) gtk_window_set_geometry_hints(win, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
    gtk_window_set_resizable(win, config.resizable);
    gtk_window_set_decorated(win, config.decorations);
    gtk_window_set_keep_above(win, config.always_on_top);
    gtk_window_set_keep_below(win, config.always_on_bottom);
    gtk_window_set_skip_taskbar_hint(win, config.skip_taskbar);
    gtk_window_set_accept_focus(win, config.focusable);
    gtk_window_set_focus_on_map(win, config.focus);
    if (config.visible_on_all_workspaces) gtk_window_stick(win);
    gtk_window_set_deletable(win, config.closable);
    if (config.center) gtk_window_set_position(win, GTK_WIN_POS_CENTER);
    if (config.x && config.y) gtk_window_move(win, static_cast<int>(*config.x), static_cast<int>(*config.y));
    if (config.maximized) gtk_window_maximize(win);
    if (config.fullscreen) gtk_window_fullscreen(win);
}

}  // namespace

GtkWebWindow::GtkWebWindow(GtkApp& app, WindowConfig config) : app_(app), config_(std::move(config)) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* win = gtk_window();
    apply_settings(win, config_);
    if (const auto& icon = app_.context().default_window_icon; icon && !icon->rgba.empty()) {
        GPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_data(icon->rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon->width,
                                                        icon->height, icon->width * 4, nullptr, nullptr));
        gtk_window_set_icon(win, pixbuf.get());
    }

    GPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
    // The page's window label, for its script API; the shell itself never
    // takes it from the page.
    const std::string page_script = std::string(kPageScript) +
                                    "Object.defineProperty(window,\"__vltWindowLabel\",{value:" +
                                    json_quote(config_.label) + "});";
    WebKitUserScript* script = webkit_user_script_new(page_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content.get(), script);
    webkit_user_script_unref(script);
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app_.web_context(),
                                         "user-content-manager", content.get(), nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_enable_javascript(settings, !config_.javascript_disabled);
    webkit_settings_set_enable_developer_extras(settings, config_.devtools);
    if (config_.user_agent) webkit_settings_set_user_agent(settings, config_.user_agent->c_str());
    if (web_view_compositing() == Compositing::Never)
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    g_object_set_data(G_OBJECT(view_), "wshell-window", this);
    window_ref_ = ref(window_);
    view_ref_ = ref(view_);

    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_gone), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
}

void GtkWebWindow::load() {
    std::string url = config_.url;
    if (url.find("://") == std::string::npos) {
        while (!url.empty() && url.front() == '/') url.erase(0, 1);
        url = std::string(kOrigin) + "/" + url;
    }
    webkit_web_view_load_uri(view_, url.c_str());
}

void GtkWebWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer p) {
    auto* self = static_cast<GtkWebWindow*>(p);
    if (event == WEBKIT_LOAD_STARTED) {
        // A new document: the old page's listeners are gone with it.
        self->ready_ = false;
        self->close_listeners = 0;
    } else if (event == WEBKIT_LOAD_FINISHED) {
        self->ready_ = true;
        auto queued = std::exchange(self->queued_, {});
        for (const auto& script : queued) self->run(script);
    }
}

void GtkWebWindow::on_web_process_gone(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer p) {
    auto* self = static_cast<GtkWebWindow*>(p);
    self->ready_ = false;
    self->close_listeners = 0;
}

gboolean GtkWebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer p) {
    auto* self = static_cast<GtkWebWindow*>(p);
    // The page decides (and destroys the window itself) only when it listens
    // and is alive to answer; otherwise the window closes natively, so that
    // a window can always be closed.
    if (self->close_listeners > 0 && self->ready_ && webkit_web_view_get_is_web_process_responsive(self->view_)) {
        self->emit(kCloseRequested, "null");
        return TRUE;
    }
    return FALSE;
}

GtkWebWindow::~GtkWebWindow() {
    // No signal of the view or the window may reach this object once it is
    // gone: a view can outlive its window.
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(window_, this);
    g_object_set_data(G_OBJECT(view_), "wshell-window", nullptr);
    if (!destroyed_) gtk_widget_destroy(window_);
}

void GtkWebWindow::on_destroy(GtkWidget*, gpointer p) {
    auto* self = static_cast<GtkWebWindow*>(p);
    self->destroyed_ = true;
    self->app_.forget(self);  // deletes self
}

gboolean GtkWebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                        gpointer) {
    // Pages never leave the shell's own origin: a dropped file, a link or a
    // script cannot navigate the window elsewhere, nor open new windows.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
        return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri && is_own_page(uri)) return FALSE;
    // A blob: or data: address is what a page's download link leads to.
    if (uri && is_blob_or_data(uri)) log_refused_download(uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

void log_refused_download(std::string_view uri) noexcept {
    // A data: address may carry megabytes: its head says enough.
    constexpr std::size_t kShown = 120;
    try {
        std::string shown(utf8_prefix_bytes(uri, kShown));
        if (shown.size() < uri.size()) shown += "…";
        logging::record(logging::Level::Warn, kDownloadTarget, "téléchargement refusé : " + shown);
    } catch (...) {
        // No memory for a log line: the download is refused all the same.
    }
}

}  // namespace wshell::gtk
