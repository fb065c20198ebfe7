#include "file_commands.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>
#include <utility>

#include "file_url.h"
#include "wshell/system_error.h"
#include "wshell/fd.h"

namespace vlt {

namespace {

using wshell::Fd;
using wshell::Failure;
using wshell::Result;

Failure fail(int code) { return wshell::fail(wshell::system_error_text(code)); }

// O_NONBLOCK: opening a FIFO for reading must not wait for a writer.
Result<Fd> open_regular_for_reading(std::string_view path_arg, struct stat& st) {
    auto path = opened_path(path_arg);
    if (!path) return path.failure();
    Fd fd(::open(path->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    int code = 0;
    if (!fd || ::fstat(fd.get(), &st) != 0) {
        code = errno;
    } else if (S_ISDIR(st.st_mode)) {
        code = EISDIR;
    } else if (!S_ISREG(st.st_mode)) {
        code = ENOTSUP;
    }
    if (code == 0) return fd;
    return fail(code);
}


// Writes every byte from `offset` on (the current position when negative).
Result<void> write_all(int fd, std::span<const std::uint8_t> bytes, off_t offset = -1) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = offset < 0 ? ::write(fd, bytes.data() + done, bytes.size() - done)
                                     : ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                                                offset + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        if (n == 0) return wshell::fail("failed to write whole buffer");
        done += static_cast<std::size_t>(n);
    }
    return {};
}

Result<void> close_checked(Fd& fd) {
    if (::close(fd.release()) != 0 && errno != EINTR) return fail(errno);
    return {};
}

Result<void> sync_checked(int fd) {
    if (::fsync(fd) != 0 && errno != EINVAL) return fail(errno);
    return {};
}

// "dir/" of "dir/name", "" of "name".
std::string folder_of(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file a write lands on: symbolic links followed, the last one possibly
// dangling. A chain longer than the system itself follows is refused, so
// that the file put in place is never one of its links.
Result<std::string> resolve_links(std::string path) {
    constexpr int kMaxLinks = 40;  // the system's own limit on one path
    for (int hops = 0;; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        if (hops == kMaxLinks) return fail(ELOOP);
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        ssize_t n;
        while ((n = ::readlink(path.c_str(), target.data(), target.size())) >= static_cast<ssize_t>(target.size()))
            target.resize(target.size() * 2);
        if (n < 0) return path;
        target.resize(static_cast<std::size_t>(n));
        path = target.starts_with('/') ? target : folder_of(path) + target;
    }
}

// A new file beside `target`, made exclusively under a random name.
Fd make_temporary(const std::string& target, mode_t mode, std::string& name) {
    thread_local std::mt19937_64 random{std::random_device{}()};
    const std::string folder = folder_of(target);
    const std::string base = target.substr(folder.size(), 200);  // room for the suffix within NAME_MAX
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(random()));
        name = folder + "." + base + suffix;
        Fd fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode));
        if (fd || errno != EEXIST) return fd;
    }
    return Fd();
}

// The names of a file's extended attributes; none where the file system
// keeps none. Nothing when they cannot be listed.
std::optional<std::vector<std::string>> attribute_names(int fd) {
    std::vector<char> list;
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0) {
            if (errno == ENOTSUP) return std::vector<std::string>{};
            return std::nullopt;
        }
        list.resize(static_cast<std::size_t>(size));
        const ssize_t n = ::flistxattr(fd, list.data(), list.size());
        if (n >= 0) {
            list.resize(static_cast<std::size_t>(n));
            break;
        }
        if (errno != ERANGE) return std::nullopt;  // grew meanwhile: ask again
    }
    std::vector<std::string> names;
    for (std::size_t i = 0; i < list.size();) {
        const std::size_t end = std::find(list.begin() + static_cast<std::ptrdiff_t>(i), list.end(), '\0') - list.begin();
        if (end > i) names.emplace_back(list.data() + i, end - i);
        i = end + 1;
    }
    return names;
}

std::optional<std::vector<char>> attribute_value(int fd, const std::string& name) {
    for (;;) {
        const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0) return std::nullopt;
        std::vector<char> value(static_cast<std::size_t>(size));
        const ssize_t n = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
        if (n >= 0) {
            value.resize(static_cast<std::size_t>(n));
            return value;
        }
        if (errno != ERANGE) return std::nullopt;
    }
}

// The new file takes the old one's owner and group before any byte goes in,
// so that a save that cannot keep them costs no more than an empty file.
bool give_owner(const struct stat& st, int to) {
    struct stat mine;
    if (::fstat(to, &mine) != 0) return false;
    return (mine.st_uid == st.st_uid && mine.st_gid == st.st_gid) || ::fchown(to, st.st_uid, st.st_gid) == 0;
}

// Then, once written (writing clears set-id bits and file capabilities), its
// extended attributes (POSIX ACLs are some; one that the folder's default
// ACL gave the new file and the old one lacks is removed) and its
// permission bits. False when any of it cannot be given: the new file would
// not be the same file to its users.
bool give_attributes(int from, const struct stat& st, int to) {
    const auto wanted = attribute_names(from);
    const auto present = attribute_names(to);
    if (!wanted || !present) return false;
    for (const auto& name : *present)
        if (std::find(wanted->begin(), wanted->end(), name) == wanted->end() && ::fremovexattr(to, name.c_str()) != 0)
            return false;
    for (const auto& name : *wanted) {
        const auto value = attribute_value(from, name);
        if (!value || ::fsetxattr(to, name.c_str(), value->data(), value->size(), 0) != 0) return false;
    }
    return ::fchmod(to, st.st_mode & 07777) == 0;
}

// Writing into a pipe whose reader has gone raises SIGPIPE, which would end
// the program: the signal is held back on this thread while it writes, and
// one that the write raised is taken before it is let through again.
class PipeSignalHeld {
public:
    PipeSignalHeld() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        was_pending_ = sigismember(&pending, SIGPIPE) == 1;
        held_ = pthread_sigmask(SIG_BLOCK, &pipe_, &old_) == 0;
    }
    ~PipeSignalHeld() {
        if (!held_) return;
        if (!was_pending_) {
            const timespec now{0, 0};
            while (sigtimedwait(&pipe_, nullptr, &now) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    PipeSignalHeld(const PipeSignalHeld&) = delete;
    PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

private:
    sigset_t pipe_, old_;
    bool held_ = false, was_pending_ = false;
};

// A FIFO or device, opened without blocking: each pause waits for it to take
// more, all of them together at most `wait`, so that a reader that never
// reads cannot hold a worker.
Result<void> write_to_stream(Fd fd, std::span<const std::uint8_t> bytes, std::chrono::milliseconds wait) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + wait;
    PipeSignalHeld held;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n == 0) return wshell::fail("failed to write whole buffer");
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return fail(errno);
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%g", static_cast<double>(wait.count()) / 1000);
            return wshell::fail("the target is not a regular file and took only " + std::to_string(done) + " of " +
                                std::to_string(bytes.size()) + " bytes in " + seconds + " seconds");
        }
        pollfd ready{fd.get(), POLLOUT, 0};
        if (::poll(&ready, 1, static_cast<int>(std::min<long long>(left, 60'000))) < 0 && errno != EINTR)
            return fail(errno);
    }
    return close_checked(fd);
}

// Where the file cannot be replaced, it is written in place. What can be
// known to fail is asked first, so that it fails before any byte changes:
// the size limit of this process, then the space and quota for the new
// length, reserved without changing the file's length. Then the bytes are
// overwritten from the start and the file is cut to its new length. A file
// that this save has just made is removed again when it fails.
Result<void> write_in_place(Fd fd, const struct stat& st, std::span<const std::uint8_t> bytes,
                            const std::string* made = nullptr) {
    const off_t old_size = st.st_size;
    const auto new_size = static_cast<off_t>(bytes.size());
    auto failed = [&](Failure failure) {
        if (made) ::unlink(made->c_str());
        return failure;
    };
    auto refuse = [&](int code) { return failed(fail(code)); };
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        bytes.size() > limit.rlim_cur)
        return refuse(EFBIG);
    if (new_size > old_size) {
        int code = ::fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, old_size, new_size - old_size) == 0 ? 0 : errno;
        // Without a native reservation the library's own grows the file with
        // zeros past its end, which is undone when it fails.
        if (code == EOPNOTSUPP || code == ENOSYS) code = ::posix_fallocate(fd.get(), old_size, new_size - old_size);
        // A file system that can reserve nothing at all is written all the same.
        if (code != 0 && code != EOPNOTSUPP) {
            (void)!::ftruncate(fd.get(), old_size);  // gives back what was reserved
            return refuse(code);
        }
    }
    if (auto written = write_all(fd.get(), bytes, 0); !written) return failed(written.failure());
    if (new_size < old_size && ::ftruncate(fd.get(), new_size) != 0) return refuse(errno);
    if (auto synced = sync_checked(fd.get()); !synced) return failed(synced.failure());
    if (auto closed = close_checked(fd); !closed) return failed(closed.failure());
    return {};
}

}  // namespace

Result<void> read_size_allowed(std::uint64_t size) {
    if (size <= kMaxReadBytes) return {};
    return wshell::fail("the file is too large to read (more than " + std::to_string(kMaxReadBytes) + " bytes)");
}

Result<std::vector<std::uint8_t>> read_file_bytes(std::string_view path_arg) {
    struct stat st;
    auto opened = open_regular_for_reading(path_arg, st);
    if (!opened) return opened.failure();
    Fd fd = *std::move(opened);
    if (auto allowed = read_size_allowed(static_cast<std::uint64_t>(st.st_size)); !allowed) return allowed.failure();
    // One byte past the known length, so that the usual file ends in one read
    // and one that grew meanwhile is still read to its end.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t have = 0;
    for (;;) {
        if (have == out.size()) {
            if (auto allowed = read_size_allowed(have); !allowed) return allowed.failure();
            out.resize(std::min<std::size_t>(have * 2, kMaxReadBytes + 1));
        }
        const ssize_t n = ::read(fd.get(), out.data() + have, out.size() - have);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        if (n == 0) break;
        have += static_cast<std::size_t>(n);
    }
    out.resize(have);
    return out;
}

Result<std::uint64_t> read_file_size(std::string_view path_arg) {
    struct stat st;
    if (auto opened = open_regular_for_reading(path_arg, st); !opened) return opened.failure();
    return static_cast<std::uint64_t>(st.st_size);
}

Result<void> write_file_bytes(std::string_view path_arg, std::span<const std::uint8_t> bytes,
                              std::chrono::milliseconds wait) {
    auto local = opened_path(path_arg);
    if (!local) return local.failure();
    const auto target = resolve_links(*local);
    if (!target) return target.failure();

    // The file's own protection decides, before anything is written.
    struct stat st {};
    Fd existing(::open(target->c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (existing) {
        if (::fstat(existing.get(), &st) != 0) return fail(errno);
        if (!S_ISREG(st.st_mode)) return write_to_stream(std::move(existing), bytes, wait);
        if (st.st_nlink > 1) return write_in_place(std::move(existing), st, bytes);
    } else if (errno != ENOENT) {
        return fail(errno);
    }

    auto in_place = [&]() -> Result<void> {
        if (existing) return write_in_place(std::move(existing), st, bytes);
        Fd made(::open(target->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666));
        if (!made || ::fstat(made.get(), &st) != 0) return fail(errno);
        return write_in_place(std::move(made), st, bytes, &*target);
    };
    std::string temp_name;
    Fd temp = make_temporary(*target, existing ? 0600 : 0666, temp_name);
    if (!temp) return in_place();
    auto abandon = [&] { ::unlink(temp_name.c_str()); };

    // Where the file could not stay whose it is, or keep its attributes, it
    // stays the same file instead.
    if (existing && !give_owner(st, temp.get())) {
        abandon();
        return in_place();
    }
    if (auto written = write_all(temp.get(), bytes); !written) {
        abandon();
        return written;
    }
    if (existing && !give_attributes(existing.get(), st, temp.get())) {
        abandon();
        return in_place();
    }
    if (auto synced = sync_checked(temp.get()); !synced) {
        abandon();
        return synced;
    }
    if (auto closed = close_checked(temp); !closed) {
        abandon();
        return closed;
    }
    if (::rename(temp_name.c_str(), target->c_str()) != 0) {
        const int code = errno;
        abandon();
        // Renaming over it can be refused where writing into it is not (a
        // sticky folder): the file's own permission still rules.
        if (existing) return in_place();
        return fail(code);
    }
    return {};
}

}  // namespace vlt
