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
    std::filesystem::create_directories(folder, ec);
    if (ec) return false;
    std::string file = path::join(folder, kLogFileName);
    int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    struct stat st{};
    bool ours = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
    ::close(fd);
    return ours;
}

std::vector<std::string> debug_log_folders(const GetEnv& getenv) {
    std::vector<std::string> out;
    auto tmp = getenv("TMPDIR");
    out.push_back(tmp && !tmp->empty() ? *tmp : "/tmp");
    if (auto profile = getenv("USERPROFILE")) {
        out.push_back(*profile);
    } else if (auto home = getenv("HOME")) {
        out.push_back(*home);
    }
    return out;
}

namespace {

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
        int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) {
            int e = errno;
            err << "--log : impossible d'ouvrir " << path << " (" << wshell::system_error_text(e)
                << "), le journal est désactivé\n";
            return {};
        }
        lg::Config c = active(lg::Level::Warn);
        c.output = lg::FdOutput{fd, "\n"};
        return c;
    }
    if (cl.debug) {
        for (const auto& folder : debug_folders) {
            if (!is_usable_log_folder(folder)) continue;
            lg::Config c = active(lg::Level::Warn);
            c.output = lg::FolderOutput{folder, "veltrisca", 1'000'000, 2};
            return c;
        }
        err << "--debug : aucun dossier utilisable pour le journal, il est désactivé\n";
    }
    return {};
}

void configure_logging(const CommandLine& cl, const std::string& cwd) {
    auto folders = debug_log_folders([](const char* name) -> std::optional<std::string> {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    });
    lg::configure(choose_log_config(cl, cwd, folders, std::cerr));
}

}  // namespace vlt
