/*
 * Decides where log records go and hands the result to the process-wide logger. configure_logging
 * collects the candidate folders from the environment, then choose_log_config tries the named file
 * or, without one, the first folder that passes is_usable_log_folder. Whatever fails is told on
 * the error stream and gives a default configuration, so start-up goes on.
 */
#include "lib/log_setup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "lib/path_join.h"
#include "wshell/system_error.h"

namespace vlt {

namespace lg = wshell::logging;

bool is_usable_log_folder(const std::string& folder) {
    if (folder.empty()) return false;
    std::error_code ec;
    // A folder that already exists is no error here, so the same call serves both cases.
    std::filesystem::create_directories(folder, ec);
    if (ec) return false;
    std::string file = path::join(folder, kLogFileName);
    // Without blocking: a FIFO planted under the name must not hold up the start.
    int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    struct stat st{};
    // The check asks the open descriptor, not the name, so it describes the very file that was
    // opened even if the name is changed meanwhile.
    bool ours = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
    ::close(fd);
    return ours;
}

std::vector<std::string> debug_log_folders(const GetEnv& getenv) {
    std::vector<std::string> out;
    auto tmp = getenv("TMPDIR");
    // An empty TMPDIR counts as unset. An empty home entry may still be listed below, but
    // is_usable_log_folder turns it down.
    out.push_back(tmp && !tmp->empty() ? *tmp : "/tmp");
    if (auto profile = getenv("USERPROFILE")) {
        out.push_back(*profile);
    } else if (auto home = getenv("HOME")) {
        out.push_back(*home);
    }
    return out;
}

namespace {

// The two named targets log from Debug up, while the rest follows `global`.
lg::Config active(lg::Level global) {
    lg::Config c;
    c.level = global;
    c.targets = {{std::string(lg::kUpdaterTarget), lg::Level::Debug}, {std::string(lg::kWebviewTarget), lg::Level::Debug}};
    return c;
}

}  // namespace

lg::Config choose_log_config(const CommandLine& cl, const std::string& cwd,
                             const std::vector<std::string>& debug_folders, std::ostream& err) {
    if (cl.log_path) {
        std::string path = path::is_absolute(*cl.log_path) ? *cl.log_path : path::join(cwd, *cl.log_path);
        // A FIFO without a reader would block the open, one with a reader each
        // write: a log is a file or a device, never a FIFO or a socket (which
        // open refuses with ENXIO; a FIFO that does open is refused the same).
        int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
        // Saved at once, since later calls may overwrite errno before the message is built.
        int e = errno;
        struct stat st{};
        if (fd >= 0 && ::fstat(fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
            ::close(fd);
            fd = -1;
            e = ENXIO;
        }
        if (fd < 0) {
            err << "--log : impossible d'ouvrir " << path << " (" << wshell::system_error_text(e)
                << "), le journal est désactivé\n";
            // A named file that cannot be used ends the choice: the debug folders are not tried,
            // even when "--debug" is given too.
            return {};
        }
        lg::Config c = active(lg::Level::Warn);
        // The descriptor stays open on this path, because the configuration writes through it.
        c.output = lg::FdOutput{fd, "\n"};
        return c;
    }
    if (cl.debug) {
        for (const auto& folder : debug_folders) {
            if (!is_usable_log_folder(folder)) continue;
            lg::Config c = active(lg::Level::Warn);
            // The probe has closed its file again, so the output receives the folder and a base
            // name rather than a descriptor.
            c.output = lg::FolderOutput{folder, "veltrisca", 1'000'000, 2};
            return c;
        }
        err << "--debug : aucun dossier utilisable pour le journal, il est désactivé\n";
    }
    return {};
}

void configure_logging(const CommandLine& cl, const std::string& cwd) {
    auto folders = debug_log_folders([](const char* name) -> std::optional<std::string> {
        // An unset variable comes back as a null pointer, from which a std::string must not be
        // built.
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    });
    lg::configure(choose_log_config(cl, cwd, folders, std::cerr));
}

}  // namespace vlt
