// The window shell's application on GTK 3 + WebKitGTK 4.1: the toolkit's
// start, the web context with the shell's schemes, windows made from the
// configuration, the event loop, and what the services see of the core.
#include <gdk/gdkx.h>

#include <cstdio>

#include "../services/resources/resources.h"
#include "../services/services.h"
#include "core.h"

namespace wshell::gtk {

void defer_to_main(GSourceFunc fn, gpointer data, GDestroyNotify destroy, int priority) {
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, priority);
    g_source_set_callback(source, fn, data, destroy);
    g_source_attach(source, nullptr);
    g_source_unref(source);  // the context keeps it until it has run
}

Result<void> GtkApp::start() {
    if (!gtk_init_check(nullptr, nullptr)) {
        const char* display = g_getenv("DISPLAY");
        return fail(std::string("impossible d'ouvrir l'affichage") + (display ? std::string(" ") + display : ""));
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
    // A link with a download name on the shell's own origin becomes a
    // download even though the navigation is allowed: cancel it here.
    g_signal_connect(web_context_.get(), "download-started", G_CALLBACK(on_download_started), nullptr);
    for (auto& service : services_)
        if (service.init) service.init(*this);
    return {};
}

void GtkApp::on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
    webkit_download_cancel(download);
    const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
    log_refused_download(uri ? uri : "");
}

Result<WebWindow*> GtkApp::create(const WindowConfig& config) {
    if (config.label.empty()) return fail("a window needs a label");
    if (find(config.label)) return fail("a window labelled `" + config.label + "` already exists");
    GtkWebWindow* w = windows_.emplace_back(std::make_unique<GtkWebWindow>(*this, config)).get();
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
                    if (auto w = self->create(config); !w)
                        std::fprintf(stderr, "fenêtre « %s » non créée : %s\n", config.label.c_str(),
                                     w.error().c_str());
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

// ---- what the GTK services see of the core ----

WebWindow& as_web_window(Window& w) { return static_cast<WebWindow&>(w); }

std::vector<WebWindow*> windows(App& app) { return core(app).all(); }

Result<WebWindow*> create_window(App& app, const WindowConfig& config) { return core(app).create(config); }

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

Result<std::unique_ptr<Application>> Builder::build(Context context) {
    // The built-in services come first: every application has them.
    services_.insert(services_.begin(), {gtk::app_service(), gtk::webview_service(), resources_service()});
    auto app = std::make_unique<gtk::GtkApp>(std::move(context), std::move(services_), std::move(states_),
                                             std::move(handler_), std::move(setup_));
    if (auto started = app->start(); !started) return started.failure();
    return std::unique_ptr<Application>(std::move(app));
}

}  // namespace wshell
