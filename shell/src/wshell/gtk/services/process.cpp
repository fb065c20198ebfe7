// The process service: relaunch. The new process must be able to become the
// single instance and find the windows' state, so both are settled before
// it starts; then this process ends.
#include <glib.h>

#include "../../single_instance.h"
#include "../gobj.h"
#include "common.h"
#include "../../services/services.h"

namespace wshell::gtk {
namespace {

// The arguments this process was started with, the program path first.
std::vector<std::string> own_arguments() {
    std::vector<std::string> args;
    char* text = nullptr;
    gsize length = 0;
    if (!g_file_get_contents("/proc/self/cmdline", &text, &length, nullptr)) return args;
    CharPtr owned(text);
    for (gsize start = 0; start < length;) {
        const std::string arg(text + start);
        start += arg.size() + 1;
        args.push_back(arg);
    }
    return args;
}

void restart(App& app, Invoke& call, const rules::json&) {
    CharPtr link(g_file_read_link("/proc/self/exe", nullptr));
    std::vector<std::string> args = own_arguments();
    if (!link || args.empty()) return call.responder.reject("relaunch: the running program cannot be found");
    args.front() = rules::executable_from_link(link.get());

    release_single_instance();
    save_window_states(app);

    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &error)) {
        ErrorPtr owned(error);
        return call.responder.reject(std::string("relaunch: ") + error->message);
    }
    call.responder.resolve("null");
    app.exit(0);
}

}  // namespace

Service process_service() {
    Service s;
    s.name = "process";
    s.operations["restart"] = with_args(restart);
    return s;
}

}  // namespace wshell::gtk
