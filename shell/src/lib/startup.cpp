/*
 * Assembles the application and runs it. run() fills a builder with services, shared state, a
 * command handler and a setup hook, gets the context from a second thread, then builds and enters
 * the event loop. The argument list is read once and serves both the single-instance choice and
 * the log's configuration. A failed context or build ends the process through fatal(), so run()
 * returns only the loop's status.
 */
#include "startup.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

#include "command_line.h"
#include "commands.h"
#include "context.h"
#include "log_setup.h"
#include "opened_files.h"
#include "wshell/process.h"
#include "wshell/system_error.h"
#include "wshell/services/services.h"
#include "wshell/services/updater/updater.h"
#include "wshell/single_instance.h"
#include "wshell/wshell.h"

namespace vlt {
namespace {

constexpr int kFatal = 101;
constexpr std::size_t kContextStack = 8 * 1024 * 1024;

[[noreturn]] void fatal(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    // _Exit runs no destructors or atexit handlers and need not flush streams, so the message is
    // pushed out first.
    std::fflush(stderr);
    std::_Exit(kFatal);
}

// The context builder is one very large generated function: it runs on a
// thread of its own with a big stack, which the main thread joins.
wshell::Context build_context_on_big_stack() {
    // Lives on this function's stack, which is valid for the thread because the join comes before
    // any return.
    struct Job {
        std::optional<wshell::Context> context;
        std::string error;
    } job;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kContextStack);
    pthread_t thread;
    const int rc = pthread_create(
        &thread, &attr,
        [](void* p) -> void* {
            auto* job = static_cast<Job*>(p);
            // An exception leaving a thread's start routine would terminate the process, so it
            // travels back as text.
            try {
                job->context = build_context();
            } catch (const std::exception& e) {
                job->error = e.what();
            } catch (...) {
                job->error = "unknown error";
            }
            return nullptr;
        },
        &job);
    pthread_attr_destroy(&attr);
    // Checked before the join, since `thread` is not set when creation fails. pthread calls return
    // the error number instead of setting errno.
    if (rc != 0) fatal("unable to create thread with 8MiB stack: " + wshell::system_error_text(rc));
    pthread_join(thread, nullptr);
    // An empty context is the sign of failure; the error text is read only then.
    if (!job.context) fatal("le contexte généré a échoué pendant sa création : " + job.error);
    return std::move(*job.context);
}

}  // namespace

int run() {
    wshell::Builder builder;
    remember_executable_path();

    const std::vector<std::string> args = wshell::process_arguments();
    bool guard = true;
    for (const auto& arg : args)
        if (arg == "--new-instance") {
            guard = false;
            break;
        }
    if (guard) builder.service(wshell::single_instance_service(on_second_instance));

    const std::string cwd = wshell::working_folder();
    const CommandLine command_line = parse_command_line(args);

    // The log is opened when the services start, in their order: after the
    // single-instance service, so that a launch that hands itself over to
    // the running process never touches a log file.
    wshell::Service logging = wshell::gtk::log_service();
    // Runs inside build(), when the services start; the lambda holds its own copies of both
    // values.
    logging.init = [command_line, cwd](wshell::App&) { configure_logging(command_line, cwd); };
    builder.service(std::move(logging));

    builder.manage(std::make_shared<PendingFilesLock>());
    builder.invoke_handler(command_handler);
    builder.setup([](wshell::App& app) { setup_hook(app); });

    builder.service(wshell::gtk::dialog_service());
    builder.service(wshell::gtk::fs_service());
    builder.service(wshell::gtk::window_state_service(wshell::gtk::kStateAll, {"help"}));
    builder.service(wshell::services::updater::updater_service(wshell::executable().path));
    builder.service(wshell::gtk::process_service());

    wshell::Context context = build_context_on_big_stack();

    auto app = builder.build(std::move(context));
    if (!app) fatal("erreur au lancement de " + std::string(wshell::Builder::kToolkit) + ": " + app.error());
    return (*app)->run();
}

}  // namespace vlt
