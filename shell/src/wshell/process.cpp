/*
 * Reads the process's own arguments, working folder and executable path from the system, and
 * starts other programs without waiting for them. Failures come back as empty results or error
 * numbers. The two path lookups retry with a doubled buffer until the answer fits, and the
 * executable's path is looked up once and kept.
 */
#include "process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <fstream>
#include <iterator>
#include <thread>

extern char** environ;

namespace wshell {

// Each argument ends with a NUL, so "a\0\0b\0" gives "a", "" and "b": empty arguments are kept and
// the last NUL adds none.
std::vector<std::string> process_arguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    std::string::size_type start = 0;
    while (start < all.size()) {
        auto end = all.find('\0', start);
        if (end == std::string::npos) end = all.size();
        args.emplace_back(all, start, end - start);
        start = end + 1;
    }
    return args;
}

std::string working_folder() {
    std::string buffer(4096, '\0');
    for (;;) {
        if (getcwd(buffer.data(), buffer.size())) return buffer.c_str();
        // Only a short buffer is worth another try; the last one is 2 MiB.
        if (errno != ERANGE || buffer.size() > (1u << 20)) return {};
        buffer.resize(buffer.size() * 2);
    }
}

// Linux adds this mark once the running file is unlinked or replaced: "/opt/app (deleted)" gives
// "/opt/app".
std::string executable_from_link(std::string link) {
    constexpr std::string_view mark = " (deleted)";
    if (link.size() > mark.size() && link.compare(link.size() - mark.size(), mark.size(), mark) == 0)
        link.resize(link.size() - mark.size());
    return link;
}

const Executable& executable() {
    static const Executable exe = [] {
        Executable e;
        std::string buffer(256, '\0');
        for (;;) {
            const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
            if (n < 0) {
                e.error = errno;
                return e;
            }
            // readlink cuts silently, so a full buffer may hold a partial path; only a shorter
            // result is known to be whole.
            if (static_cast<std::size_t>(n) < buffer.size()) {
                buffer.resize(static_cast<std::size_t>(n));
                e.path = executable_from_link(std::move(buffer));
                return e;
            }
            buffer.resize(buffer.size() * 2);
        }
    }();
    return exe;
}

namespace {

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

}  // namespace

// Returns 0 or an error number. args[0] must be a path, as posix_spawn does not search PATH.
int start_child(std::vector<std::string> args) {
    if (args.empty()) return EINVAL;
    SpawnActions actions;
    // The child keeps only standard input, output and error.
    if (const int rc = posix_spawn_file_actions_addclosefrom_np(actions.get(), 3)) return rc;
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (const int rc = posix_spawn(&pid, argv[0], actions.get(), nullptr, argv.data(), environ)) return rc;
    try {
        // Waiting for the child keeps it from staying a zombie; the pid is copied because
        // start_child returns first.
        std::thread([pid] {
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::exception&) {
        // Without a thread the child is reaped at this process's end.
    }
    return 0;
}

}  // namespace wshell
