/*
 * Manages the life of the temporary file that holds a package. create opens it, write appends and
 * counts, flush syncs it, and install_over renames it over the executable. The object owns the
 * file through path_: while that is set and installed_ is false, discard deletes the file, so an
 * update given up at any step cleans up after itself. Callers must flush before install_over,
 * which does not sync the file's contents.
 */
#include "install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "../../system_error.h"

namespace wshell::services::updater {
namespace {

// Gives "/opt/app/shell" as "/opt/app", "/shell" as "/" and a bare "shell" as ".", so the result
// can always be opened as a folder.
std::string folder_of(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

Result<StagedPackage> StagedPackage::create(const std::string& executable) {
    const std::string folder = folder_of(executable);
    std::string name = folder + "/." + name_of(executable) + ".update-XXXXXX";
    // mkostemp writes the chosen name over the six X's, so it needs a writable, null-terminated
    // buffer.
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    const int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
    if (fd < 0)
        return fail("the update cannot be written into the program's folder " + folder + ": " +
                                            system_error_text(errno));
    StagedPackage staged;
    staged.fd_ = Fd(fd);
    staged.path_ = buffer.data();
    return staged;
}

StagedPackage::StagedPackage(StagedPackage&& other) noexcept
    : fd_(std::move(other.fd_)),
      path_(std::move(other.path_)),
      size_(other.size_),
      installed_(other.installed_) {
    // A moved-from string need not be empty. Without this, the old object's destructor could
    // delete the file that the new one now owns.
    other.path_.clear();
}

StagedPackage& StagedPackage::operator=(StagedPackage&& other) noexcept {
    if (this != &other) {
        // Removes the file held until now, unless it was installed, before taking over the other
        // one.
        discard();
        fd_ = std::move(other.fd_);
        path_ = std::move(other.path_);
        other.path_.clear();
        size_ = other.size_;
        installed_ = other.installed_;
    }
    return *this;
}

StagedPackage::~StagedPackage() { discard(); }

void StagedPackage::discard() {
    if (!installed_ && !path_.empty()) ::unlink(path_.c_str());
    path_.clear();
    fd_.reset();
}

Result<void> StagedPackage::write(std::span<const std::uint8_t> bytes) {
    // A write may take only part of the bytes, so the loop goes on with the rest; one interrupted
    // by a signal is repeated.
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_.get(), bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail("the update could not be written to " + path_ + ": " + system_error_text(errno));
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
        size_ += static_cast<std::uint64_t>(n);
    }
    return {};
}

Result<void> StagedPackage::flush() {
    // EINVAL means that the file does not support syncing, which is not counted as a failed write.
    if (::fsync(fd_.get()) != 0 && errno != EINVAL)
        return fail("the update could not be written to " + path_ + ": " + system_error_text(errno));
    return {};
}

Result<void> StagedPackage::install_over(const std::string& executable) {
    auto fail = [&](int code) {
        return wshell::fail("the update could not replace " + executable + ": " + system_error_text(code));
    };
    struct stat st {};
    if (::stat(executable.c_str(), &st) != 0) return fail(errno);
    // Owner first: a change of owner clears the set-id bits.
    if (::fchown(fd_.get(), st.st_uid, st.st_gid) != 0) (void)!::fchown(fd_.get(), static_cast<uid_t>(-1), st.st_gid);
    if (::fchmod(fd_.get(), st.st_mode & 07777) != 0) return fail(errno);
    if (::rename(path_.c_str(), executable.c_str()) != 0) return fail(errno);
    // From here the old name no longer exists, and discard must not unlink it.
    installed_ = true;
    // The rename itself reaches the disk with its folder.
    Fd folder(::open(folder_of(executable).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The result is ignored because the executable has already been replaced.
    if (folder) ::fsync(folder.get());
    return {};
}

}  // namespace wshell::services::updater
