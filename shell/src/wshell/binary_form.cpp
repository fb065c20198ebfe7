/*
 * Reads a length-prefixed body without copying: the head's two lengths must account for the whole
 * body before it is split.
 */
#include "binary_form.h"

namespace wshell {

namespace {

std::uint64_t u32_at(std::string_view s, std::size_t at) {
    // Unsigned bytes keep values from 0x80 up from being sign-extended.
    const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + at;
    return std::uint64_t{p[0]} | std::uint64_t{p[1]} << 8 | std::uint64_t{p[2]} << 16 | std::uint64_t{p[3]} << 24;
}

}  // namespace

std::size_t path_and_bytes_length(std::string_view head) {
    if (head.size() < kPathAndBytesHead) return 0;
    // Added in 64 bits: lengths 3 and 5 give 16.
    return static_cast<std::size_t>(kPathAndBytesHead + u32_at(head, 0) + u32_at(head, 4));
}

std::optional<PathAndBytes> decode_path_and_bytes(std::string_view body) {
    if (body.size() < kPathAndBytesHead || path_and_bytes_length(body) != body.size()) return std::nullopt;
    const std::size_t path_length = static_cast<std::size_t>(u32_at(body, 0));
    const auto* start = reinterpret_cast<const std::uint8_t*>(body.data());
    // Both parts point into `body`, which must outlive them.
    return PathAndBytes{body.substr(kPathAndBytesHead, path_length),
                        {start + kPathAndBytesHead + path_length, body.size() - kPathAndBytesHead - path_length}};
}

}  // namespace wshell
