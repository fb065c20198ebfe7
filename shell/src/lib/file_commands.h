// The bodies of the file commands that touch the disk: reading a file whole,
// writing one whole, and asking its length. Each takes the path argument as
// the page sent it and returns the result, or the failure with the text the
// command answers.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "wshell/result.h"

namespace vlt {

// The most that read_figure hands over. Its answer takes up to four
// characters a byte ("255,"), and the page takes it as one string, which the
// engine refuses beyond 2^31 - 1 characters; long before that the page's
// process runs out of room. Measured in the real window with the worst kind
// of bytes (shell/bench/read_limit.py, a machine of 23 GiB): 256 MiB arrive
// whole in under four minutes with the web process at 4.8 GB; 384 MiB took
// the web process to 21.9 GB and the answer was lost. A larger file is
// refused at once rather than read into an answer that never arrives.
inline constexpr std::uint64_t kMaxReadBytes = std::uint64_t{1} << 28;
inline constexpr std::uint64_t kPageStringLimit = (std::uint64_t{1} << 31) - 1;
static_assert(4 * kMaxReadBytes + 1 <= kPageStringLimit, "the longest answer must fit in one string of the page");

// Whether a file of `size` bytes may be read; over the limit, the failure
// "the file is too large to read (more than <limit> bytes)".
wshell::Result<void> read_size_allowed(std::uint64_t size);

// Only a regular file is read; a folder answers the text for EISDIR, a FIFO,
// socket or device the text for ENOTSUP (opened without blocking, so a FIFO
// cannot hold a worker).
wshell::Result<std::vector<std::uint8_t>> read_file_bytes(std::string_view path_arg);

// The length of a regular file (the same opening rules as reading).
wshell::Result<std::uint64_t> read_file_size(std::string_view path_arg);

// How long a write into a FIFO or a device may wait for it to take the
// bytes before it gives up.
inline constexpr std::chrono::milliseconds kStreamWriteWait{5000};

// Writes the bytes as the file's whole content, so that a failure never
// costs the previous content:
// - an existing file must open for writing first (without truncation);
//   when it does not, its error is answered and nothing is touched;
// - the bytes go to a new file in the same folder, which takes the target's
//   owner, group, extended attributes (POSIX ACLs among them) and
//   permissions, is flushed to disk and renamed over the target; a symbolic
//   link is followed to the file it names (a chain longer than the system
//   follows answers ELOOP);
// - where a rename would change what the file is (more than one hard link,
//   an owner, group or attribute that the new file cannot take) or no file
//   can be made or renamed beside it, the file is written in place: its new
//   length is reserved first, so that a lack of space or quota is answered
//   before any byte changes, then it is overwritten and cut to length;
// - a FIFO or device is written without ever blocking: what it does not
//   take within `wait` is answered as an error.
wshell::Result<void> write_file_bytes(std::string_view path_arg, std::span<const std::uint8_t> bytes,
                                      std::chrono::milliseconds wait = kStreamWriteWait);

}  // namespace vlt
