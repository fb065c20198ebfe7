#include "commands.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "args.h"
#include "base64.h"
#include "file_commands.h"
#include "file_url.h"
#include "opened_files.h"
#include "sys_error.h"
#include "wshell/json_text.h"

extern char** environ;

namespace vlt {

namespace {

using nlohmann::json;
using wshell::App;
using wshell::Invoke;

using wshell::json_text;

std::span<const std::uint8_t> as_bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

struct ExecutablePath {
    std::string path;
    int error = 0;
};

const ExecutablePath& executable_path() {
    static const ExecutablePath exe = [] {
        ExecutablePath e;
        std::string buffer(256, '\0');
        for (;;) {
            const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
            if (n < 0) {
                e.error = errno;
                return e;
            }
            if (static_cast<std::size_t>(n) < buffer.size()) {
                buffer.resize(static_cast<std::size_t>(n));
                e.path = std::move(buffer);
                return e;
            }
            buffer.resize(buffer.size() * 2);
        }
    }();
    return exe;
}

class SpawnActions {
public:
    SpawnActions() { posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

// ---- The four commands that answer at once, on the main thread.

void get_platform(App&, Invoke& call) { call.responder.resolve(json_text(kPlatformName)); }

void get_pending_files(App& app, Invoke& call) {
    if (!app.try_state<PendingFilesLock>()) return call.responder.reject("the pending-files record is not managed");
    call.responder.resolve(json_text(take_pending_files(app)));
}

void new_instance(App&, Invoke& call) {
    const ExecutablePath& exe = executable_path();
    if (exe.error) return call.responder.reject(system_error_text(exe.error));
    // The new process inherits the working folder, the environment and the
    // standard streams, and no other descriptor of this one.
    SpawnActions actions;
    if (const int rc = posix_spawn_file_actions_addclosefrom_np(actions.get(), 3))
        return call.responder.reject(system_error_text(rc));
    std::string program = exe.path, flag = "--new-instance";
    char* argv[] = {program.data(), flag.data(), nullptr};
    pid_t pid = 0;
    if (const int rc = posix_spawn(&pid, exe.path.c_str(), actions.get(), nullptr, argv, environ))
        return call.responder.reject(system_error_text(rc));
    // Not waited for, but reaped when it ends, so that no zombie stays.
    try {
        std::thread([pid] {
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::exception&) {
        // Without a thread the child is reaped at this process's end.
    }
    call.responder.resolve("null");
}

void shell_log(App&, Invoke& call) {
    Args args("shell_log", call.body, call.raw_bytes);
    if (!args.text("message")) return call.responder.reject(args.error());
    call.responder.resolve("null");  // the message goes nowhere
}

// ---- The six file commands, each run by a task on the worker pool.

void read_figure(App&, Invoke& call) {
    Args args("read_figure", call.body, call.raw_bytes);
    auto path = args.text("path");
    if (!path) return call.responder.reject(args.error());
    std::string error;
    auto bytes = read_file_bytes(*path, error);
    if (!bytes) return call.responder.reject(error);
    std::string answer = encode_byte_array(*bytes);
    bytes.reset();
    call.responder.resolve(std::move(answer));
}

void answer_write(Invoke& call, const std::string& path, std::span<const std::uint8_t> bytes) {
    std::string error;
    if (!write_file_bytes(path, bytes, error)) return call.responder.reject(error);
    call.responder.resolve("null");
}

void save_figure(App&, Invoke& call) {
    Args args("save_figure", call.body, call.raw_bytes, "bytes");
    auto path = args.text("path");
    if (!path) return call.responder.reject(args.error());
    auto bytes = args.bytes("bytes");
    if (!bytes) return call.responder.reject(args.error());
    answer_write(call, *path, *bytes);
}

void save_text_file(App&, Invoke& call) {
    Args args("save_text_file", call.body, call.raw_bytes);
    auto path = args.text("path");
    if (!path) return call.responder.reject(args.error());
    auto content = args.text("content");
    if (!content) return call.responder.reject(args.error());
    answer_write(call, *path, as_bytes(*content));
}

void save_binary_base64(App&, Invoke& call) {
    Args args("save_binary_base64", call.body, call.raw_bytes);
    auto path = args.text("path");
    if (!path) return call.responder.reject(args.error());
    auto text = args.text("dataBase64");
    if (!text) return call.responder.reject(args.error());
    std::string error;
    auto bytes = base64_decode(*text, error);
    if (!bytes) return call.responder.reject(error);
    answer_write(call, *path, *bytes);
}

void file_name(App&, Invoke& call) {
    Args args("file_name", call.body, call.raw_bytes);
    auto path = args.text("path");
    if (!path) return call.responder.reject(args.error());
    call.responder.resolve(json_text(path_file_name(*path)));
}

void file_size(App&, Invoke& call) {
    Args args("file_size", call.body, call.raw_bytes);
    auto path = args.text("path");
    if (!path) return call.responder.reject(args.error());
    std::string error;
    auto size = read_file_size(*path, error);
    if (!size) return call.responder.reject(error);
    call.responder.resolve(std::to_string(*size));
}

struct Command {
    std::string_view name;
    bool on_worker;
    void (*run)(App&, Invoke&);
};

constexpr Command kCommands[] = {
    {"read_figure", true, read_figure},
    {"save_figure", true, save_figure},
    {"save_text_file", true, save_text_file},
    {"save_binary_base64", true, save_binary_base64},
    {"file_name", true, file_name},
    {"file_size", true, file_size},
    {"get_pending_files", false, get_pending_files},
    {"get_platform", false, get_platform},
    {"new_instance", false, new_instance},
    {"shell_log", false, shell_log},
};

// Runs inside C callbacks and worker tasks: a failure becomes the call's
// answer, never an exception that leaves.
void run_answering(const Command& command, App& app, Invoke& call) noexcept {
    try {
        command.run(app, call);
    } catch (const std::exception& e) {
        call.responder.reject(e.what());
    } catch (...) {
        call.responder.reject("internal error in command " + std::string(command.name));
    }
}

}  // namespace

bool command_handler(App& app, Invoke& call) {
    const Command* command = nullptr;
    for (const Command& c : kCommands)
        if (c.name == call.name) command = &c;
    if (!command) return false;
    if (!command->on_worker) {
        run_answering(*command, app, call);
        return true;
    }
    try {
        // std::function needs a copyable task; the call itself is move-only.
        auto task = std::make_shared<Invoke>(std::move(call));
        app.spawn([&app, task, command] { run_answering(*command, app, *task); });
    } catch (const std::exception&) {
        // The call's responder, dropped unanswered, rejects it.
    }
    return true;
}

void remember_executable_path() { executable_path(); }
std::string running_executable() { return executable_path().path; }

}  // namespace vlt
