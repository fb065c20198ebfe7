// The window shell's core on GTK 3 + WebKitGTK 4.1: the application, its
// windows with one web view each, the shell's own URI scheme, the command
// channel and the events sent into pages.
#include <gdk/gdkx.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "../runtime.h"
#include "../single_instance.h"
#include "gobj.h"
#include "internal.h"
#include "services/services.h"
#include "../json_text.h"

namespace wshell::gtk {
namespace {

using json = nlohmann::json;

// Defined in every page before its own scripts run. Events from the shell
// arrive as two JSON string literals and are parsed here, so no value from a
// file or a user can run as script.
constexpr std::string_view kPageScript = R"JS(
(() => {
  if (window.__vltShell) return;
  const handlers = new Map();
  Object.defineProperty(window, "__vltShell", { value: Object.freeze({
    handlers,
    dispatch(name, text) {
      const set = handlers.get(name);
      if (!set || set.size === 0) return;
      const payload = JSON.parse(text);
      for (const handler of [...set]) {
        try { handler({ event: name, payload }); } catch (e) { console.error(e); }
      }
    },
  }) });
})();
)JS";

constexpr std::string_view kCloseRequested = "vlt://close-requested";

std::string json_quote(std::string_view s) { return json_text(std::string(s)); }

int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percent_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
            out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

bool is_own_page(std::string_view uri) {
    const std::string prefix = std::string(kOrigin) + "/";
    return uri.substr(0, prefix.size()) == prefix || uri == kOrigin;
}

// Queues a function for the main loop. Always through the loop, never at
// once: g_main_context_invoke would run it on the calling thread whenever no
// thread owns the context (before the loop starts, after it ends).
void defer_to_main(GSourceFunc fn, gpointer data, GDestroyNotify destroy, int priority = G_PRIORITY_DEFAULT) {
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, priority);
    g_source_set_callback(source, fn, data, destroy);
    g_source_attach(source, nullptr);
    g_source_unref(source);  // the context keeps it until it has run
}

// Drops a reference on the main thread, where WebKit objects must die.
void unref_on_main(gpointer object) {
    defer_to_main(
        [](gpointer p) -> gboolean {
            g_object_unref(p);
            return G_SOURCE_REMOVE;
        },
        object, nullptr);
}

using RequestRef = std::shared_ptr<WebKitURISchemeRequest>;
RequestRef hold(WebKitURISchemeRequest* request) {
    return RequestRef(static_cast<WebKitURISchemeRequest*>(g_object_ref(request)),
                      [](WebKitURISchemeRequest* r) { unref_on_main(r); });
}

// Answers a scheme request exactly once; main thread.
void finish(WebKitURISchemeRequest* request, const AssetResponse& head, std::string body) {
    const auto length = static_cast<gint64>(body.size());
    BytesPtr bytes(bytes_from(std::move(body)));
    GPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
    GPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), length));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(head.status), nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : head.headers) {
        if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
            webkit_uri_scheme_response_set_content_type(response.get(), value.c_str());
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

std::string read_body(WebKitURISchemeRequest* request) {
    std::string body;
    GPtr<GInputStream> stream(webkit_uri_scheme_request_get_http_body(request));
    if (!stream) return body;
    char buffer[64 * 1024];
    for (;;) {
        gssize n = g_input_stream_read(stream.get(), buffer, sizeof buffer, nullptr, nullptr);
        if (n <= 0) break;
        body.append(buffer, static_cast<std::size_t>(n));
    }
    return body;
}

class GtkApp;

class GtkWebWindow final : public WebWindow {
public:
    GtkWebWindow(GtkApp& app, WindowConfig config);

    const std::string& label() const override { return config_.label; }
    bool unminimize() override {
        gtk_window_deiconify(gtk_window());
        return true;
    }
    bool show() override {
        gtk_widget_show_all(window_);
        return true;
    }
    bool set_focus() override {
        // A launch handed over by a second process carries its startup id:
        // with it the window manager lets the window come forward.
        if (const std::string& id = single_instance::current_startup_id(); !id.empty())
            gtk_window_set_startup_id(gtk_window(), id.c_str());
        gtk_window_present_with_time(gtk_window(), current_event_time(gtk_window()));
        return true;
    }
    bool set_title(const std::string& title) override {
        gtk_window_set_title(gtk_window(), title.c_str());
        return true;
    }
    bool destroy() override {
        gtk_widget_destroy(window_);
        return true;
    }
    GtkWindow* gtk_window() const override { return GTK_WINDOW(window_); }
    WebKitWebView* web_view() const override { return view_; }
    const WindowConfig& config() const override { return config_; }

    void emit(std::string_view event, std::string_view payload_json) override {
        std::string script = "window.__vltShell&&window.__vltShell.dispatch(" + json_quote(event) + "," +
                             json_quote(payload_json) + ")";
        if (ready_)
            run(script);
        else
            queued_.push_back(std::move(script));
    }

    void load();
    int close_listeners = 0;

private:
    void run(const std::string& script) {
        webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()), nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
    }
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);
    static void on_web_process_gone(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                     gpointer self);

    GtkApp& app_;
    WindowConfig config_;
    GtkWidget* window_ = nullptr;  // owned by GTK's list of toplevels
    WebKitWebView* view_ = nullptr;
    bool ready_ = false;
    std::vector<std::string> queued_;
};

class GtkApp final : public App, public Application {
public:
    GtkApp(Context context, std::vector<Service> services, std::map<std::type_index, std::shared_ptr<void>> states,
           CommandHandler handler, SetupHook setup)
        : context_(std::move(context)),
          services_(std::move(services)),
          handler_(std::move(handler)),
          setup_(std::move(setup)) {
        states_ = std::move(states);
    }

    bool start(std::string& error);
    int run() override;

    const Context& context() const override { return context_; }
    std::optional<std::string> emit(std::string_view event, std::string_view payload) override {
        for (auto* w : windows_) w->emit(event, payload);
        notify_listeners(event, payload);
        return std::nullopt;
    }
    std::optional<std::string> emit_to(std::string_view target, std::string_view event,
                                       std::string_view payload) override {
        auto* w = find(target);
        if (!w) return "no window or web view labelled `" + std::string(target) + "`";
        w->emit(event, payload);
        return std::nullopt;
    }
    void listen(std::string event, EventListener listener) override {
        listeners_.emplace_back(std::move(event), std::move(listener));
    }
    Window* window(std::string_view label) override { return find(label); }
    void spawn(std::function<void()> task) override { pool_.spawn(std::move(task)); }
    void run_on_main(std::function<void()> task) override {
        auto* heap = new std::function<void()>(std::move(task));
        defer_to_main(
            [](gpointer p) -> gboolean {
                try {
                    (*static_cast<std::function<void()>*>(p))();
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "erreur dans la boucle principale : %s\n", e.what());
                }
                return G_SOURCE_REMOVE;
            },
            heap, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
    }
    void exit(int status) override {
        exit_status_ = status;
        if (looping_) gtk_main_quit();
    }

    GtkWebWindow* find(std::string_view label) {
        for (auto* w : windows_)
            if (w->label() == label) return w;
        return nullptr;
    }
    std::vector<WebWindow*> all() const { return {windows_.begin(), windows_.end()}; }
    WebWindow* create(const WindowConfig& config, std::string& error);
    void forget(GtkWebWindow* w) {
        windows_.erase(std::remove(windows_.begin(), windows_.end(), w), windows_.end());
        if (windows_.empty() && looping_) gtk_main_quit();
    }
    WebKitWebContext* web_context() const { return web_context_.get(); }
    Caller caller_of(WebKitURISchemeRequest* request);

private:
    void notify_listeners(std::string_view event, std::string_view payload) {
        for (auto& [name, fn] : listeners_)
            if (name == event) fn(payload);
    }
    static void on_asset_request(WebKitURISchemeRequest* request, gpointer self);
    static void on_ipc_request(WebKitURISchemeRequest* request, gpointer self);
    void serve_ipc(WebKitURISchemeRequest* request);
    void dispatch(Invoke call);
    bool core_operation(Invoke& call);

    Context context_;
    std::vector<Service> services_;
    CommandHandler handler_;
    SetupHook setup_;
    TaskPool pool_;
    GPtr<WebKitWebContext> web_context_;
    std::vector<GtkWebWindow*> windows_;
    std::vector<std::pair<std::string, EventListener>> listeners_;
    int exit_status_ = 0;
    bool looping_ = false;
};

GtkApp& core(App& app) { return static_cast<GtkApp&>(app); }

// ---- windows ----

GtkWebWindow::GtkWebWindow(GtkApp& app, WindowConfig config) : app_(app), config_(std::move(config)) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* win = gtk_window();
    gtk_window_set_title(win, config_.title.c_str());
    gtk_window_set_default_size(win, static_cast<int>(config_.width), static_cast<int>(config_.height));
    GdkGeometry geometry{};
    int hints = 0;
    if (config_.min_width || config_.min_height) {
        geometry.min_width = static_cast<int>(config_.min_width.value_or(0));
        geometry.min_height = static_cast<int>(config_.min_height.value_or(0));
        hints |= GDK_HINT_MIN_SIZE;
    }
    if (config_.max_width || config_.max_height) {
        geometry.max_width = static_cast<int>(config_.max_width.value_or(G_MAXINT16));
        geometry.max_height = static_cast<int>(config_.max_height.value_or(G_MAXINT16));
        hints |= GDK_HINT_MAX_SIZE;
    }
    if (hints) gtk_window_set_geometry_hints(win, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
    gtk_window_set_resizable(win, config_.resizable);
    gtk_window_set_decorated(win, config_.decorations);
    gtk_window_set_keep_above(win, config_.always_on_top);
    gtk_window_set_keep_below(win, config_.always_on_bottom);
    gtk_window_set_skip_taskbar_hint(win, config_.skip_taskbar);
    gtk_window_set_accept_focus(win, config_.focusable);
    gtk_window_set_focus_on_map(win, config_.focus);
    if (config_.visible_on_all_workspaces) gtk_window_stick(win);
    gtk_window_set_deletable(win, config_.closable);
    if (config_.center) gtk_window_set_position(win, GTK_WIN_POS_CENTER);
    if (config_.x && config_.y) gtk_window_move(win, static_cast<int>(*config_.x), static_cast<int>(*config_.y));
    if (config_.maximized) gtk_window_maximize(win);
    if (config_.fullscreen) gtk_window_fullscreen(win);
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
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    g_object_set_data(G_OBJECT(view_), "wshell-window", this);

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

void GtkWebWindow::on_destroy(GtkWidget*, gpointer p) {
    auto* self = static_cast<GtkWebWindow*>(p);
    g_object_set_data(G_OBJECT(self->view_), "wshell-window", nullptr);
    self->app_.forget(self);
    delete self;
}

gboolean GtkWebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                        gpointer) {
    // Pages never leave the shell's own origin: a dropped file, a link or a
    // script cannot navigate the window elsewhere, nor open new windows.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        auto* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        if (!uri || !is_own_page(uri)) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
    }
    return FALSE;
}

// ---- application ----

bool GtkApp::start(std::string& error) {
    if (!gtk_init_check(nullptr, nullptr)) {
        const char* display = g_getenv("DISPLAY");
        error = std::string("impossible d'ouvrir l'affichage") + (display ? std::string(" ") + display : "");
        return false;
    }
    const std::string& id = context_.config.identifier;
    CharPtr data(g_build_filename(g_get_user_data_dir(), id.c_str(), nullptr));
    CharPtr cache(g_build_filename(g_get_user_cache_dir(), id.c_str(), nullptr));
    GPtr<WebKitWebsiteDataManager> data_manager(WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(
        WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data.get(), "base-cache-directory", cache.get(),
        nullptr)));
    web_context_.reset(webkit_web_context_new_with_website_data_manager(data_manager.get()));
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_.get());
    for (auto scheme : {kScheme, kIpcScheme}) {
        const std::string name(scheme);
        webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
    }
    webkit_web_context_register_uri_scheme(web_context_.get(), std::string(kScheme).c_str(), on_asset_request, this,
                                           nullptr);
    webkit_web_context_register_uri_scheme(web_context_.get(), std::string(kIpcScheme).c_str(), on_ipc_request, this,
                                           nullptr);
    for (auto& service : services_)
        if (service.init) service.init(*this);
    return true;
}

WebWindow* GtkApp::create(const WindowConfig& config, std::string& error) {
    if (config.label.empty()) {
        error = "a window needs a label";
        return nullptr;
    }
    if (find(config.label)) {
        error = "a window labelled `" + config.label + "` already exists";
        return nullptr;
    }
    auto* w = new GtkWebWindow(*this, config);  // deleted by its "destroy" signal
    windows_.push_back(w);
    for (auto& service : services_)
        if (service.on_window_created) service.on_window_created(*this, *w);
    w->load();
    if (config.visible) {
        gtk_widget_show_all(GTK_WIDGET(w->gtk_window()));
        if (config.focus) w->set_focus();
    } else {
        gtk_widget_realize(GTK_WIDGET(w->gtk_window()));
    }
    return w;
}

int GtkApp::run() {
    // First thing on the loop, before anything that services queued while
    // the application was built (a second launch arriving meanwhile is
    // delivered after the first launch's files have been handed over).
    defer_to_main(
        [](gpointer p) -> gboolean {
            auto* self = static_cast<GtkApp*>(p);
            try {
                for (const auto& config : self->context_.config.app.windows) {
                    if (!config.create) continue;
                    std::string error;
                    if (!self->create(config, error))
                        std::fprintf(stderr, "fenêtre « %s » non créée : %s\n", config.label.c_str(), error.c_str());
                }
                if (self->setup_) self->setup_(*self);
                if (self->windows_.empty()) gtk_main_quit();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "erreur au démarrage : %s\n", e.what());
            }
            return G_SOURCE_REMOVE;
        },
        this, nullptr, G_PRIORITY_HIGH);
    looping_ = true;
    gtk_main();
    looping_ = false;
    for (auto& service : services_)
        if (service.on_exit) service.on_exit(*this);
    return exit_status_;
}

Caller GtkApp::caller_of(WebKitURISchemeRequest* request) {
    Caller caller;
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    auto* w = view ? static_cast<GtkWebWindow*>(g_object_get_data(G_OBJECT(view), "wshell-window")) : nullptr;
    if (!w) return caller;
    caller.window_label = w->label();
    caller.webview_label = w->label();
    const char* uri = webkit_web_view_get_uri(view);
    caller.url = uri ? uri : "";
    // The engine sets Origin from the frame that made the request; a remote
    // frame inside one of our pages is not our content.
    const char* origin = nullptr;
    if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request))
        origin = soup_message_headers_get_one(headers, "Origin");
    caller.local = is_own_page(caller.url) && (!origin || std::string_view(origin) == kOrigin);
    return caller;
}

void GtkApp::on_asset_request(WebKitURISchemeRequest* request, gpointer p) {
    auto* self = static_cast<GtkApp*>(p);
    try {
        std::string uri = webkit_uri_scheme_request_get_uri(request);
        RequestRef held = hold(request);
        self->spawn([self, held, uri = std::move(uri)] {
            AssetResponse response{500, {{"Content-Type", "text/plain"}}, "no asset server"};
            try {
                if (self->context_.assets) response = self->context_.assets(uri);
            } catch (const std::exception& e) {
                response.body = e.what();  // the request is answered all the same
            }
            self->run_on_main([held, response = std::move(response)]() mutable {
                std::string body = std::move(response.body);
                finish(held.get(), response, std::move(body));
            });
        });
    } catch (const std::exception& e) {
        finish(request, {500, {{"Content-Type", "text/plain"}}, {}}, e.what());
    }
}

void GtkApp::on_ipc_request(WebKitURISchemeRequest* request, gpointer p) {
    auto* self = static_cast<GtkApp*>(p);
    try {
        self->serve_ipc(request);
    } catch (const std::exception& e) {
        finish(request, {500, {{"Content-Type", "text/plain; charset=utf-8"}}, {}}, e.what());
    }
}

void GtkApp::serve_ipc(WebKitURISchemeRequest* request) {
    const std::string allow_origin(kOrigin);
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    if (method && std::string_view(method) == "OPTIONS") {
        finish(request,
               {204,
                {{"Access-Control-Allow-Origin", allow_origin},
                 {"Access-Control-Allow-Methods", "POST"},
                 {"Access-Control-Allow-Headers", "Content-Type"}},
                {}},
               {});
        return;
    }
    Invoke call;
    const char* path = webkit_uri_scheme_request_get_path(request);
    std::string_view name = path ? path : "";
    if (!name.empty() && name.front() == '/') name.remove_prefix(1);
    call.name = percent_decode(name);
    call.body = read_body(request);
    if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
        const char* type = soup_message_headers_get_one(headers, "Content-Type");
        call.raw_bytes = type && g_str_has_prefix(type, "application/octet-stream");
    }
    call.caller = caller_of(request);
    RequestRef held = hold(request);
    call.responder = Responder([this, held, allow_origin](bool ok, std::string text) {
        run_on_main([held, allow_origin, ok, text = std::move(text)]() mutable {
            AssetResponse head{ok ? 200 : 400,
                               {{"Content-Type", ok ? "application/json" : "text/plain; charset=utf-8"},
                                {"Access-Control-Allow-Origin", allow_origin}},
                               {}};
            finish(held.get(), head, std::move(text));
        });
    });
    dispatch(std::move(call));
}

void GtkApp::dispatch(Invoke call) {
    const auto colon = call.name.find(':');
    if (colon == std::string::npos) {
        // The shell's own commands skip the permission check, but are only
        // answered to the shell's own content.
        if (!call.caller.local) {
            call.responder.reject("the command `" + call.name + "` is only answered to the program's own pages");
            return;
        }
        if (!handler_ || !handler_(*this, call)) call.responder.reject(command_not_found(call.name));
        return;
    }
    // A name that is no operation of the catalogue is no command either.
    if (!context_.permissions || !acl::known_operation(*context_.permissions, call.name)) {
        call.responder.reject(command_not_found(call.name));
        return;
    }
    if (!acl::admits(*context_.permissions, call.name, call.caller)) {
        call.responder.reject("`" + call.name + "` not allowed for window `" + call.caller.window_label +
                              "`" + (call.caller.local ? "" : " showing a remote page"));
        return;
    }
    if (core_operation(call)) return;
    const std::string_view service_name = std::string_view(call.name).substr(0, colon);
    const std::string_view op = std::string_view(call.name).substr(colon + 1);
    for (auto& service : services_) {
        if (service.name != service_name) continue;
        if (auto it = service.operations.find(op); it != service.operations.end()) {
            it->second(*this, call);
            return;
        }
    }
    call.responder.reject("`" + call.name + "` is not provided by this shell");
}

// The built-in operations that the core itself answers: events and the few
// window operations that need its windows.
bool GtkApp::core_operation(Invoke& call) {
    const std::string& key = call.name;
    if (!key.starts_with("event:") && !key.starts_with("window:")) return false;
    json args = json::parse(call.body.empty() ? "{}" : call.body, nullptr, false);
    if (!args.is_object()) {
        call.responder.reject("invalid arguments for `" + key + "`: expected a JSON object");
        return true;
    }
    auto text = [&](const char* k) -> std::optional<std::string> {
        auto it = args.find(k);
        if (it == args.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    auto target = [&]() -> GtkWebWindow* {
        std::string label = text("label").value_or(call.caller.window_label);
        auto* w = find(label);
        if (!w) call.responder.reject("no window labelled `" + label + "`");
        return w;
    };
    auto* self_window = find(call.caller.window_label);
    if (key == "event:listen" || key == "event:unlisten") {
        auto event = text("event");
        if (!event) {
            call.responder.reject("`" + key + "` needs the text argument `event`");
            return true;
        }
        if (*event == kCloseRequested && self_window)
            self_window->close_listeners = std::max(0, self_window->close_listeners + (key == "event:listen" ? 1 : -1));
        call.responder.resolve("null");
        return true;
    }
    if (key == "event:emit" || key == "event:emit_to") {
        auto event = text("event");
        if (!event) {
            call.responder.reject("`" + key + "` needs the text argument `event`");
            return true;
        }
        std::string payload = args.contains("payload") ? args["payload"].dump() : "null";
        std::optional<std::string> error;
        if (key == "event:emit") {
            error = emit(*event, payload);
        } else {
            auto label = text("target");
            error = label ? emit_to(*label, *event, payload) : std::optional<std::string>("missing `target`");
        }
        if (error)
            call.responder.reject(*error);
        else
            call.responder.resolve("null");
        return true;
    }
    if (key == "window:list") {
        json labels = json::array();
        for (auto* w : windows_) labels.push_back(w->label());
        call.responder.resolve(labels.dump());
        return true;
    }
    if (key == "window:set_title") {
        auto title = text("title");
        if (!title) {
            call.responder.reject("`window:set_title` needs the text argument `title`");
            return true;
        }
        if (auto* w = target()) {
            w->set_title(*title);
            call.responder.resolve("null");
        }
        return true;
    }
    using Op = bool (GtkWebWindow::*)();
    static const std::pair<std::string_view, Op> simple[] = {
        {"window:show", &GtkWebWindow::show},
        {"window:set_focus", &GtkWebWindow::set_focus},
        {"window:destroy", &GtkWebWindow::destroy},
    };
    for (const auto& [name, op] : simple) {
        if (key != name) continue;
        if (auto* w = target()) {
            // Answer before a destroy takes the page away.
            call.responder.resolve("null");
            (w->*op)();
        }
        return true;
    }
    return false;
}

}  // namespace

// ---- what the GTK services see of the core ----

WebWindow& as_web_window(Window& w) { return static_cast<WebWindow&>(w); }

std::vector<WebWindow*> windows(App& app) { return core(app).all(); }

WebWindow* create_window(App& app, const WindowConfig& config, std::string& error) {
    return core(app).create(config, error);
}

WebWindow* caller_window(App& app, const Caller& caller) { return core(app).find(caller.window_label); }

guint32 current_event_time(GtkWindow* window) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    if (gdk && GDK_IS_X11_WINDOW(gdk)) return gdk_x11_get_server_time(gdk);
    const guint32 t = gtk_get_current_event_time();
    return t ? t : GDK_CURRENT_TIME;
}

}  // namespace wshell::gtk

// ---- the builder ----

namespace wshell {

Builder::Builder() = default;
Builder::~Builder() = default;

Builder& Builder::service(Service service) {
    services_.push_back(std::move(service));
    return *this;
}
Builder& Builder::invoke_handler(CommandHandler handler) {
    handler_ = std::move(handler);
    return *this;
}
Builder& Builder::setup(SetupHook hook) {
    setup_ = std::move(hook);
    return *this;
}

std::unique_ptr<Application> Builder::build(Context context, std::string& error) {
    // The built-in services come first: every application has them.
    services_.insert(services_.begin(), {gtk::app_service(), gtk::webview_service(), resources_service()});
    auto app = std::make_unique<gtk::GtkApp>(std::move(context), std::move(services_), std::move(states_),
                                             std::move(handler_), std::move(setup_));
    if (!app->start(error)) return nullptr;
    return app;
}

}  // namespace wshell
