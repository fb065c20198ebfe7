#include "commands.h"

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
#include "wshell/system_error.h"
#include "wshell/json_text.h"
#include "wshell/text.h"
#include "wshell/process.h"

namespace vlt {

namespace {

using nlohmann::json;
using wshell::App;
using wshell::Invoke;

using wshell::json_text;

std::span<const std::uint8_t> as_bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// ---- The four commands that answer at once, on the main thread.

void get_platform(App&, Invoke& call) { call.responder.resolve(json_text(kPlatformName)); }

void get_pending_files(App& app, Invoke& call) {
    if (!app.try_state<PendingFilesLock>()) return call.responder.reject("the pending-files record is not managed");
    call.responder.resolve(json_text(take_pending_files(app)));
}

void new_instance(App&, Invoke& call) {
    const wshell::Executable& exe = wshell::executable();
    if (exe.error) return call.responder.reject(wshell::system_error_text(exe.error));
    if (const int rc = wshell::start_child({exe.path, "--new-instance"})) return call.responder.reject(wshell::system_error_text(rc));
    call.responder.resolve("null");
}

void shell_log(App&, Invoke& call) {
    const Args args("shell_log", call.body, call.raw_bytes);
    if (auto message = args.text("message"); !message) return call.responder.reject(message.error());
    call.responder.resolve("null");  // the message goes nowhere
}

// ---- The six file commands, each run by a task on the worker pool.

// The one argument `path` of a command; nothing when it is missing or not a
// text, and the call is rejected.
std::optional<std::string> path_argument(const char* command, Invoke& call) {
    const Args args(command, call.body, call.raw_bytes);
    auto path = args.text("path");
    if (!path) {
        call.responder.reject(path.error());
        return std::nullopt;
    }
    return *std::move(path);
}

// The texts `path` and `second` of a write command, read in that order; the
// call is rejected at the first that is missing or not a text.
std::optional<std::pair<std::string, std::string>> path_and_text(const char* command, const char* second, Invoke& call) {
    const Args args(command, call.body, call.raw_bytes);
    auto path = args.text("path");
    if (!path) {
        call.responder.reject(path.error());
        return std::nullopt;
    }
    auto text = args.text(second);
    if (!text) {
        call.responder.reject(text.error());
        return std::nullopt;
    }
    return std::pair{*std::move(path), *std::move(text)};
}

void read_figure(App&, Invoke& call) {
    auto path = path_argument("read_figure", call);
    if (!path) return;
    std::string answer;
    {
        auto bytes = read_file_bytes(*path);
        if (!bytes) return call.responder.reject(bytes.error());
        if (call.bytes_answer) return call.responder.resolve_bytes(*std::move(bytes));
        answer = encode_byte_array(*bytes);
    }  // the bytes go before the answer is handed over
    call.responder.resolve(std::move(answer));
}

void answer_write(Invoke& call, const std::string& path, std::span<const std::uint8_t> bytes) {
    if (auto written = write_file_bytes(path, bytes); !written) return call.responder.reject(written.error());
    call.responder.resolve("null");
}

void save_figure(App&, Invoke& call) {
    if (call.path_and_bytes) {
        // Made by the page only from a text path and elements that are all
        // bytes, so no argument error of the JSON form can arise.
        auto form = wshell::decode_path_and_bytes(call.body);
        if (!form || !wshell::is_valid_utf8(form->path))
            return call.responder.reject("invalid args for command `save_figure`: malformed binary form");
        return answer_write(call, std::string(form->path), form->bytes);
    }
    Args args("save_figure", call.body, call.raw_bytes, "bytes");
    auto path = args.text("path");
    if (!path) return call.responder.reject(path.error());
    auto bytes = args.bytes("bytes");
    if (!bytes) return call.responder.reject(bytes.error());
    answer_write(call, *path, *bytes);
}

void save_text_file(App&, Invoke& call) {
    auto args = path_and_text("save_text_file", "content", call);
    if (!args) return;
    answer_write(call, args->first, as_bytes(args->second));
}

void save_binary_base64(App&, Invoke& call) {
    auto args = path_and_text("save_binary_base64", "dataBase64", call);
    if (!args) return;
    auto bytes = base64_decode(args->second);
    if (!bytes) return call.responder.reject(bytes.error());
    answer_write(call, args->first, *bytes);
}

void file_name(App&, Invoke& call) {
    auto path = path_argument("file_name", call);
    if (!path) return;
    call.responder.resolve(json_text(path_file_name(*path)));
}

void file_size(App&, Invoke& call) {
    auto path = path_argument("file_size", call);
    if (!path) return;
    auto size = read_file_size(*path);
    if (!size) return call.responder.reject(size.error());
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

void remember_executable_path() { wshell::executable(); }

}  // namespace vlt
