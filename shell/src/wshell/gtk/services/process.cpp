// The process service: relaunch. The new process must be able to become the
// single instance and find the windows' state, so both are settled before
// it starts; then this process ends.
#include "../../process.h"
#include "../../single_instance.h"
#include "../../system_error.h"
#include "common.h"
#include "../../services/services.h"

namespace wshell::gtk {
namespace {

void restart(App& app, Invoke& call, const services::json&) {
    const Executable& exe = executable();
    std::vector<std::string> args = process_arguments();
    if (exe.path.empty() || args.empty()) return call.responder.reject("relaunch: the running program cannot be found");
    args.front() = exe.path;

    release_single_instance();
    save_window_states(app);

    if (const int rc = start_child(std::move(args)))
        return call.responder.reject("relaunch: " + system_error_text(rc));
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
