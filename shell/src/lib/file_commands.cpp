#include "file_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>
#include <utility>

#include "file_url.h"
#include "sys_error.h"
#include "wshell/fd.h"

namespace vlt {

namespace {

using wshell::Fd;


bool fail(std::string& error, int code) {
    error = system_error_text(code);
    return false;
}

// O_NONBLOCK: opening a FIFO for reading must not wait for a writer.
Fd open_regular_for_reading(std::string_view path_arg, struct stat& st, std::string& error) {
    auto path = opened_path(path_arg, error);
    if (!path) return Fd();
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
    fail(error, code);
    return Fd();
}

std::string too_large_text() {
    return "the file is too large to read (more than " + std::to_string(kMaxReadBytes) + " bytes)";
}

bool write_all(int fd, std::span<const std::uint8_t> bytes, std::string& error) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(error, errno);
        }
        if (n == 0) {
            error = "failed to write whole buffer";
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool close_checked(Fd& fd, std::string& error) {
    if (::close(fd.release()) != 0 && errno != EINTR) return fail(error, errno);
    return true;
}

// "dir/" of "dir/name", "" of "name".
std::string folder_of(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file a write lands on: symbolic links followed, the last one possibly
// dangling. A loop of links is left for open() to report.
std::string resolve_links(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        ssize_t n;
        while ((n = ::readlink(path.c_str(), target.data(), target.size())) >= static_cast<ssize_t>(target.size()))
            target.resize(target.size() * 2);
        if (n < 0) break;
        target.resize(static_cast<std::size_t>(n));
        path = target.starts_with('/') ? target : folder_of(path) + target;
    }
    return path;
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

// Where replacing the file is not possible: empty it, then write into it.
bool write_in_place(Fd fd, const struct stat& st, std::span<const std::uint8_t> bytes, std::string& error) {
    if (S_ISREG(st.st_mode)) {
        if (::ftruncate(fd.get(), 0) != 0) return fail(error, errno);
    } else {
        // A FIFO or device: only its opening had to be free of waiting.
        const int flags = ::fcntl(fd.get(), F_GETFL);
        if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    }
    return write_all(fd.get(), bytes, error) && close_checked(fd, error);
}

}  // namespace

std::optional<std::vector<std::uint8_t>> read_file_bytes(std::string_view path_arg, std::string& error) {
    struct stat st;
    Fd fd = open_regular_for_reading(path_arg, st, error);
    if (!fd) return std::nullopt;
    if (static_cast<std::uint64_t>(st.st_size) > kMaxReadBytes) {
        error = too_large_text();
        return std::nullopt;
    }
    // One byte past the known length, so that the usual file ends in one read
    // and one that grew meanwhile is still read to its end.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t have = 0;
    for (;;) {
        if (have == out.size()) {
            if (have > kMaxReadBytes) {
                error = too_large_text();
                return std::nullopt;
            }
            out.resize(std::min<std::size_t>(have * 2, kMaxReadBytes + 1));
        }
        const ssize_t n = ::read(fd.get(), out.data() + have, out.size() - have);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(error, errno);
            return std::nullopt;
        }
        if (n == 0) break;
        have += static_cast<std::size_t>(n);
    }
    out.resize(have);
    return out;
}

std::optional<std::uint64_t> read_file_size(std::string_view path_arg, std::string& error) {
    struct stat st;
    Fd fd = open_regular_for_reading(path_arg, st, error);
    if (!fd) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

bool write_file_bytes(std::string_view path_arg, std::span<const std::uint8_t> bytes, std::string& error) {
    auto local = opened_path(path_arg, error);
    if (!local) return false;
    const std::string target = resolve_links(*local);

    // The file's own protection decides, before anything is written.
    struct stat st {};
    Fd existing(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (existing) {
        if (::fstat(existing.get(), &st) != 0) return fail(error, errno);
        if (!S_ISREG(st.st_mode) || st.st_nlink > 1) return write_in_place(std::move(existing), st, bytes, error);
    } else if (errno != ENOENT) {
        return fail(error, errno);
    }

    std::string temp_name;
    Fd temp = make_temporary(target, existing ? 0600 : 0666, temp_name);
    auto in_place = [&] {
        if (!existing) {
            existing = Fd(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666));
            if (!existing || ::fstat(existing.get(), &st) != 0) return fail(error, errno);
        }
        return write_in_place(std::move(existing), st, bytes, error);
    };
    if (!temp) return in_place();
    auto abandon = [&] {
        ::unlink(temp_name.c_str());
        return false;
    };

    if (existing) {
        // Owner first: a change of owner clears the set-id bits.
        if (::fchown(temp.get(), st.st_uid, st.st_gid) != 0) (void)!::fchown(temp.get(), static_cast<uid_t>(-1), st.st_gid);
        if (::fchmod(temp.get(), st.st_mode & 07777) != 0) {
            abandon();
            return in_place();
        }
    }
    if (!write_all(temp.get(), bytes, error)) return abandon();
    if (::fsync(temp.get()) != 0 && errno != EINVAL) {
        fail(error, errno);
        return abandon();
    }
    if (!close_checked(temp, error)) return abandon();
    if (::rename(temp_name.c_str(), target.c_str()) != 0) {
        const int code = errno;
        abandon();
        // Renaming over it can be refused where writing into it is not (a
        // sticky folder): the file's own permission still rules.
        if (existing) return in_place();
        return fail(error, code);
    }
    return true;
}

}  // namespace vlt
