// The core of the window shell on GTK 3 + WebKitGTK 4.1, as its files share
// it: the application (app.cpp), its windows with one web view each
// (window.cpp), the shell's own URI scheme (scheme.cpp) and the command
// channel with the core's own operations (channel.cpp). Only these files
// include this header; the services see the core through internal.h.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "../binary_form.h"
#include "../json_text.h"
#include "../logging.h"
#include "../runtime.h"
#include "../services/rules.h"
#include "../single_instance.h"
#include "../text.h"
#include "gobj.h"
#include "internal.h"

namespace wshell::gtk {

inline constexpr std::string_view kCloseRequested = "vlt://close-requested";

inline std::string json_quote(std::string_view s) { return json_text(std::string(s)); }

inline bool is_own_page(std::string_view uri) {
    const std::string prefix = std::string(kOrigin) + "/";
    return uri.substr(0, prefix.size()) == prefix || uri == kOrigin;
}

// The shell saves no downloads: a page saves through the file commands. A
// download that a page starts anyway (a blob: or data: link, a link with a
// download name) is refused with a warning in the log, never dropped
// unseen.
inline constexpr std::string_view kDownloadTarget = "wshell::download";
void log_refused_download(std::string_view uri) noexcept;
inline bool is_blob_or_data(std::string_view uri) { return uri.starts_with("blob:") || uri.starts_with("data:"); }

// Queues a function for the main loop. Always through the loop, never at
// once: g_main_context_invoke would run it on the calling thread whenever no
// thread owns the context (before the loop starts, after it ends).
void defer_to_main(GSourceFunc fn, gpointer data, GDestroyNotify destroy, int priority = G_PRIORITY_DEFAULT);

// A scheme request held until it is answered; the last holder lets it go on
// the main thread, where WebKit objects must die.
using RequestRef = std::shared_ptr<WebKitURISchemeRequest>;
RequestRef hold(WebKitURISchemeRequest* request);

// Answers a scheme request exactly once; main thread.
void finish(WebKitURISchemeRequest* request, const AssetResponse& head, GPtr<GInputStream> body, gint64 length);
void finish(WebKitURISchemeRequest* request, const AssetResponse& head, std::string body);

// The request's body, read whole; main thread: the engine's body stream is
// its own. `expected` gives the length that a body announces in its first
// bytes, so that a large one is read into room made once and never held
// twice.
std::string read_body(WebKitURISchemeRequest* request,
                      const std::function<std::size_t(std::string_view head)>& expected = {});

// Appends at most `limit` bytes of the request's body to `into` and says
// how many; main thread.
std::size_t read_body_into(WebKitURISchemeRequest* request, std::string& into, std::size_t limit);

class GtkApp;

class GtkWebWindow final : public WebWindow {
public:
    GtkWebWindow(GtkApp& app, WindowConfig config);
    ~GtkWebWindow() override;
    GtkWebWindow(const GtkWebWindow&) = delete;
    GtkWebWindow& operator=(const GtkWebWindow&) = delete;

    const std::string& label() const override { return config_.label; }
    void unminimize() override { gtk_window_deiconify(gtk_window()); }
    void show() override { gtk_widget_show_all(window_); }
    void set_focus() override {
        // A launch handed over by a second process carries its startup id:
        // with it the window manager lets the window come forward.
        if (const std::string& id = single_instance::current_startup_id(); !id.empty())
            gtk_window_set_startup_id(gtk_window(), id.c_str());
        gtk_window_present_with_time(gtk_window(), current_event_time(gtk_window()));
    }
    void set_title(const std::string& title) override {
        gtk_window_set_title(gtk_window(), window_title(title).c_str());
    }
    void destroy() override { gtk_widget_destroy(window_); }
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
    // The save that this page is sending in parts, if any: one at a time,
    // gone with the page that sends it.
    std::optional<Assembly> transfer;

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
    // Both held with a reference of our own, so that the handlers connected
    // to them can be disconnected when this object dies, whichever of the
    // two the toolkit lets go first.
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    GPtr<GtkWidget> window_ref_;
    GPtr<WebKitWebView> view_ref_;
    bool destroyed_ = false;  // the toolkit has destroyed the window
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

    Result<void> start();
    int run() override;

    const Context& context() const override { return context_; }
    Result<void> emit(std::string_view event, std::string_view payload) override {
        for (const auto& w : windows_) w->emit(event, payload);
        notify_listeners(event, payload);
        return {};
    }
    Result<void> emit_to(std::string_view target, std::string_view event, std::string_view payload) override {
        auto* w = find(target);
        if (!w) return fail("no window or web view labelled `" + std::string(target) + "`");
        w->emit(event, payload);
        return {};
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
        for (const auto& w : windows_)
            if (w->label() == label) return w.get();
        return nullptr;
    }
    std::vector<WebWindow*> all() const {
        std::vector<WebWindow*> out;
        for (const auto& w : windows_) out.push_back(w.get());
        return out;
    }
    Result<WebWindow*> create(const WindowConfig& config);
    // Deletes the window object once the toolkit has destroyed its window.
    void forget(GtkWebWindow* w) {
        std::erase_if(windows_, [w](const auto& owned) { return owned.get() == w; });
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
    static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer);
    static void on_ipc_request(WebKitURISchemeRequest* request, gpointer self);
    void serve_ipc(WebKitURISchemeRequest* request);
    void dispatch(Invoke call);
    bool core_operation(Invoke& call);
    GtkWebWindow* target(Invoke& call, const services::json& args);
    void listen_operation(Invoke& call, const services::json& args);
    void emit_operation(Invoke& call, const services::json& args);
    void list_operation(Invoke& call, const services::json& args);
    void set_title_operation(Invoke& call, const services::json& args);
    void window_operation(Invoke& call, const services::json& args);

    Context context_;
    std::vector<Service> services_;
    CommandHandler handler_;
    SetupHook setup_;
    TaskPool pool_;
    // Asset requests have workers of their own: file commands may wait on
    // what the page names (a FIFO, a slow disk) and must never leave the
    // windows without their files.
    TaskPool assets_;
    GPtr<WebKitWebContext> web_context_;
    std::vector<std::unique_ptr<GtkWebWindow>> windows_;
    std::vector<std::pair<std::string, EventListener>> listeners_;
    int exit_status_ = 0;
    bool looping_ = false;
};

inline GtkApp& core(App& app) { return static_cast<GtkApp&>(app); }

}  // namespace wshell::gtk
