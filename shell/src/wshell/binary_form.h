// The binary forms of the command channel, which carry byte arrays where the
// page would see the same value as with JSON, at a byte a byte instead of up
// to four characters: an answer of raw bytes, and a body of a path and bytes
// (save_figure's arguments when every element is a byte). The page's side is
// web/src/shell/core.js.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace wshell {

inline constexpr std::string_view kPathAndBytesType = "application/x-veltrisca-path-and-bytes";
inline constexpr std::string_view kBytesAnswerType = "application/octet-stream";

// A body of a path and bytes: the path's length in bytes and the number of
// bytes, 4 bytes each, least significant first; the path in UTF-8; the bytes.
inline constexpr std::size_t kPathAndBytesHead = 8;

struct PathAndBytes {
    std::string_view path;                // not checked as UTF-8 here
    std::span<const std::uint8_t> bytes;  // both into the body
};

// The whole body's length that its head announces (0 while it is shorter
// than the head).
std::size_t path_and_bytes_length(std::string_view head);

// Nothing unless the body is exactly as long as its head says.
std::optional<PathAndBytes> decode_path_and_bytes(std::string_view body);

}  // namespace wshell
