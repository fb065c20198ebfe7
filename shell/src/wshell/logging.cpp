#include "logging.h"
#include "fd.h"
#include "text.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <vector>

namespace wshell::logging {

namespace {

// Log targets are opened without blocking, so that a device that stops
// taking bytes costs a record a short wait at most, never the program.
constexpr int kWriteWaitMs = 100;

bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            pollfd p{fd, POLLOUT, 0};
            if (errno == EAGAIN && ::poll(&p, 1, kWriteWaitMs) > 0) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Text of a record as it stands on its line: a line break can never start a
// line of its own, so nothing a page writes reads as another record.
void append_escaped(std::string& out, std::string_view text, bool in_target) {
    for (char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case ']':
                if (in_target) {
                    out += "%5D";
                    break;
                }
                [[fallthrough]];
            default: out += c;
        }
    }
}

std::string folder_file(const FolderOutput& out, std::string_view name) {
    std::string path = out.folder;
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    return path;
}

// A record made before the log is configured (while the application context
// is built, for instance): it waits for the configuration, so it is not lost.
struct Early {
    Level level;
    std::string target, message;
    std::chrono::system_clock::time_point when;
};

struct Logger {
    static constexpr std::size_t kMaxEarly = 256;

    std::mutex mutex;
    Config config;
    Fd file;                  // the folder output's current file, or the named file
    std::uint64_t size = 0;   // bytes in the folder output's current file
    bool configured = false;
    std::vector<Early> early;

    void write(Level level, std::string_view target, std::string_view message,
               std::chrono::system_clock::time_point when) {
        if (!passes(level, level_for(config, target))) return;
        std::string line = format_line(when, target, level, message);
        if (auto* folder = std::get_if<FolderOutput>(&config.output)) {
            write_folder(*folder, std::move(line));
        } else if (auto* fd = std::get_if<FdOutput>(&config.output)) {
            if (file.get() >= 0) write_all(file.get(), line + fd->separator);
        }
    }

    // The folder may be shared (the temporary folder): never follow a link
    // there, and write only to a regular file of our own.
    void open_folder_file(const FolderOutput& out) {
        file.reset();
        std::string path = folder_file(out, out.base_name + ".log");
        Fd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                     0600));
        struct stat st{};
        if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return;
        size = static_cast<std::uint64_t>(st.st_size);
        file = std::move(fd);
    }

    void rotate(const FolderOutput& out) {
        file.reset();
        // With keep == 2: veltrisca.log becomes veltrisca.1.log, replacing it.
        std::string current = folder_file(out, out.base_name + ".log");
        for (int i = out.keep - 1; i >= 2; --i) std::rename(rotated_name(out, i - 1).c_str(), rotated_name(out, i).c_str());
        // Where the old name cannot be taken over (another user's file in a
        // shared folder), start afresh rather than pass the limit.
        if (out.keep <= 1 || std::rename(current.c_str(), rotated_name(out, 1).c_str()) != 0) ::unlink(current.c_str());
        open_folder_file(out);
    }

    void write_folder(const FolderOutput& out, std::string line) {
        // A record longer than a whole file is cut, so that no file passes the limit.
        if (out.max_bytes > 0 && line.size() + 1 > out.max_bytes) line.resize(utf8_prefix_bytes(line, out.max_bytes - 1).size());
        line += '\n';
        if (file.get() < 0) open_folder_file(out);
        if (file.get() < 0) return;
        if (size > 0 && size + line.size() > out.max_bytes) {
            rotate(out);
            if (file.get() < 0) return;
        }
        if (write_all(file.get(), line)) size += line.size();
    }
};

Logger& logger() {
    // Never destroyed: records may come from threads still running at exit.
    static Logger* l = new Logger;
    return *l;
}

}  // namespace

std::string_view level_name(Level level) {
    switch (level) {
        case Level::Error: return "ERROR";
        case Level::Warn: return "WARN";
        case Level::Info: return "INFO";
        case Level::Debug: return "DEBUG";
        case Level::Trace: return "TRACE";
        case Level::Off: break;
    }
    return "OFF";
}

Level level_for(const Config& config, std::string_view target) {
    Level level = config.level;
    std::size_t best = 0;
    bool found = false;
    for (const auto& [name, l] : config.targets) {
        bool covers = target == name ||
                      (target.size() >= name.size() + 2 && target.substr(0, name.size()) == name &&
                       target.substr(name.size(), 2) == "::");
        if (covers && (!found || name.size() >= best)) {
            level = l;
            best = name.size();
            found = true;
        }
    }
    return level;
}

bool passes(Level record_level, Level allowed) {
    return record_level != Level::Off && allowed != Level::Off && record_level <= allowed;
}

std::string format_line(std::chrono::system_clock::time_point when, std::string_view target, Level level,
                        std::string_view message) {
    std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "[%04d-%02d-%02d][%02d:%02d:%02d]", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    std::string line = stamp;
    line.reserve(line.size() + target.size() + message.size() + 16);
    line += '[';
    append_escaped(line, target, true);
    line += "][";
    line += level_name(level);
    line += "] ";
    append_escaped(line, message, false);
    return line;
}

std::string rotated_name(const FolderOutput& out, int index) {
    return folder_file(out, out.base_name + "." + std::to_string(index) + ".log");
}

void configure(Config config) {
    Logger& l = logger();
    std::lock_guard lock(l.mutex);
    l.file.reset();
    l.size = 0;
    if (auto* fd = std::get_if<FdOutput>(&config.output)) {
        l.file = Fd(std::exchange(fd->fd, -1));
    } else if (auto* folder = std::get_if<FolderOutput>(&config.output)) {
        l.open_folder_file(*folder);
    }
    l.config = std::move(config);
    l.configured = true;
    for (const auto& e : std::exchange(l.early, {})) l.write(e.level, e.target, e.message, e.when);
}

void record(Level level, std::string_view target, std::string_view message) {
    Logger& l = logger();
    std::lock_guard lock(l.mutex);
    const auto now = std::chrono::system_clock::now();
    if (!l.configured) {
        if (l.early.size() < Logger::kMaxEarly) l.early.push_back({level, std::string(target), std::string(message), now});
        return;
    }
    l.write(level, target, message, now);
}

void page_record(Level level, std::string_view message, std::optional<std::string_view> location) {
    if (!location) return record(level, kWebviewTarget, message);
    std::string target(kWebviewTarget);
    target += "::";
    target += *location;
    record(level, target, message);
}

}  // namespace wshell::logging
