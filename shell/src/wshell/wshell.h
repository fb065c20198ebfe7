// The window shell: the narrow interface between the program (start-up,
// commands, opened files, archive, permissions) and GTK + WebKitGTK, which
// live only behind it in wshell/gtk/. Nothing in this header includes GTK, so
// the program's rules compile and test without a display.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "binary_form.h"
#include "context.h"
#include "resources.h"
#include "result.h"

namespace wshell {

class App;

// Who made a call. The shell fills it from the web view that sent the
// request; nothing in it comes from what the page says about itself.
struct Caller {
    std::string window_label;
    std::string webview_label;
    bool local = false;  // the web view shows the shell's own content
    std::string url;     // the page's address
};

// The answer to one call. Answered exactly once, from any thread; a responder
// dropped without an answer rejects its call, so no promise stays pending:
// that holds when it is destroyed and when another one is assigned over it.
// Neither ever throws.
class Responder {
public:
    using Finish = std::function<void(bool ok, std::string text)>;
    using BytesFinish = std::function<void(std::vector<std::uint8_t> bytes)>;
    Responder() = default;
    // `bytes` answers resolve_bytes; a channel that gives none never sets
    // Invoke::bytes_answer.
    explicit Responder(Finish finish, BytesFinish bytes = {});
    Responder(Responder&& other) noexcept;
    Responder& operator=(Responder&& other) noexcept;
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;
    ~Responder();

    void resolve(std::string json);  // the result, as JSON text
    void reject(std::string text);   // the error text, a plain string for the page
    // The result as raw bytes, which the page turns into the same array of
    // integers that the JSON result would give (only when bytes_answer).
    void resolve_bytes(std::vector<std::uint8_t> bytes);
    bool answered() const { return !finish_; }

private:
    void drop() noexcept;
    Finish finish_;
    BytesFinish bytes_;
};

// One call of a command or a service operation.
struct Invoke {
    std::string name;
    std::string body;        // the arguments: JSON object text, or raw bytes
    bool raw_bytes = false;  // the page sent a raw byte body, not a JSON object
    // The body is the binary form of a path and bytes (kPathAndBytesType);
    // raw_bytes is set too, for the commands that take no such form.
    bool path_and_bytes = false;
    // The page takes a result of bytes as raw bytes (kBytesAnswerType).
    bool bytes_answer = false;
    Caller caller;
    Responder responder;
};

// The window shell's answer to a call that nobody handles.
inline std::string command_not_found(std::string_view name) { return "Command " + std::string(name) + " not found"; }

// Returns whether it handled the call; an unhandled call is rejected with
// command_not_found.
using CommandHandler = std::function<bool(App&, Invoke&)>;
using SetupHook = std::function<void(App&)>;
using EventListener = std::function<void(std::string_view payload_json)>;

// A window as the program sees it. The toolkit takes every operation as a
// request and reports nothing back; none throws.
class Window {
public:
    virtual ~Window() = default;
    virtual const std::string& label() const = 0;
    virtual void unminimize() = 0;
    virtual void show() = 0;
    virtual void set_focus() = 0;
    virtual void set_title(const std::string& title) = 0;
    virtual void destroy() = 0;
};

// A service: what it does when the application is built, the operations it
// offers to pages (each admitted by the permission check under the key
// "<name>:<operation>"), and hooks into the life of windows and the process.
struct Service {
    std::string name;
    std::function<void(App&)> init;  // in registration order, when the app is built
    std::map<std::string, std::function<void(App&, Invoke&)>, std::less<>> operations;
    std::function<void(App&, Window&)> on_window_created;
    std::function<void(App&)> on_exit;  // before the process ends
};

// The application handle handed to commands, hooks and services.
class App {
public:
    virtual ~App() = default;

    template <class T>
    T* try_state() {
        auto it = states_.find(std::type_index(typeid(T)));
        return it == states_.end() ? nullptr : static_cast<T*>(it->second.get());
    }
    template <class T>
    T& state() {
        return *try_state<T>();
    }

    virtual const Context& context() const = 0;

    // Sends an event to every web view and to the app's own listeners; main
    // thread only. Fails with the error text when it could not be sent.
    virtual Result<void> emit(std::string_view event, std::string_view payload_json) = 0;
    virtual Result<void> emit_to(std::string_view target_label, std::string_view event,
                                 std::string_view payload_json) = 0;
    virtual void listen(std::string event, EventListener listener) = 0;

    virtual Window* window(std::string_view label) = 0;

    virtual void spawn(std::function<void()> task) = 0;        // on the worker pool
    virtual void run_on_main(std::function<void()> task) = 0;  // from any thread
    virtual void exit(int status) = 0;

    ResourceTable& resources() { return resources_; }

protected:
    std::map<std::type_index, std::shared_ptr<void>> states_;

private:
    ResourceTable resources_;
};

class Application;

// Decodes an image file's bytes (PNG, ...) and scales them to width x height,
// as RGBA rows; on failure, the decoder's text.
Result<Icon> decode_icon(std::string_view bytes, int width, int height);

class Builder {
public:
    Builder();
    ~Builder();
    Builder(const Builder&) = delete;

    Builder& service(Service service);
    template <class T>
    Builder& manage(std::shared_ptr<T> state) {
        states_[std::type_index(typeid(T))] = std::move(state);
        return *this;
    }
    Builder& invoke_handler(CommandHandler handler);
    Builder& setup(SetupHook hook);

    // Builds the application around the context: starts the toolkit and runs
    // the services' init in registration order. On failure, the toolkit's
    // error text.
    Result<std::unique_ptr<Application>> build(Context context);

    static constexpr std::string_view kToolkit = "wshell";

private:
    std::vector<Service> services_;
    std::map<std::type_index, std::shared_ptr<void>> states_;
    CommandHandler handler_;
    SetupHook setup_;
};

// A built application: run() creates the configured windows, calls the setup
// hook and runs the event loop until the last window has closed.
class Application {
public:
    virtual ~Application() = default;
    virtual int run() = 0;
};

}  // namespace wshell
