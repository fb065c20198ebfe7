// Where a package waits between its download and its installation: a
// temporary file in the executable's own folder, so that installing is one
// rename over the executable (atomic: the old program or the new one, never
// a mix), and a folder that the user may not write is known before a byte
// is downloaded.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "../../fd.h"
#include "../../result.h"

namespace wshell::services::updater {

class StagedPackage {
public:
    // Creates the temporary file beside `executable` (readable by its owner
    // only until it is installed).
    static Result<StagedPackage> create(const std::string& executable);

    StagedPackage(StagedPackage&&) noexcept;
    StagedPackage& operator=(StagedPackage&&) noexcept;
    ~StagedPackage();  // removes the file unless it was installed

    const std::string& path() const { return path_; }
    int fd() const { return fd_.get(); }
    std::uint64_t size() const { return size_; }

    Result<void> write(std::span<const std::uint8_t> bytes);
    // Flushed to the disk: what is installed afterwards is what was written.
    Result<void> flush();
    // Gives the file the executable's mode (and owner, where allowed) and
    // renames it over the executable.
    Result<void> install_over(const std::string& executable);

private:
    StagedPackage() = default;
    void discard();
    Fd fd_;
    std::string path_;
    std::uint64_t size_ = 0;
    bool installed_ = false;
};

}  // namespace wshell::services::updater
