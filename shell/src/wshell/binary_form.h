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
#include <string>
#include <string_view>
#include <utility>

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

// A large body of a path and bytes crosses in parts of bounded size, one
// request each, because the engine holds its own copy of a request's body
// until the request is answered: answered part by part, it never holds more
// than a part. Each part's content type carries the transfer's number and,
// after the first, where the part goes ("...; transfer=7; at=4194304"). The
// first part carries the head, so the whole body's room is made once.
struct PartOf {
    std::uint32_t transfer = 0;
    std::optional<std::size_t> at;  // none for the first part
};

// The part that the parameters of a content type name, or nothing when they
// name none or say it badly.
std::optional<PartOf> part_of(std::optional<std::string_view> transfer, std::optional<std::string_view> at);

// One body being put together from its parts, in order, with no gap.
class Assembly {
public:
    enum class Step { more, complete, refused };

    // Starts a transfer with its first part; refused when the part is
    // shorter than the head or longer than the body it announces.
    static std::pair<Step, std::optional<Assembly>> start(std::uint32_t transfer, std::string first);

    // Adds a part. A part of another transfer is refused and leaves this
    // one as it was. A part of this one that does not begin where the body
    // ends so far, is empty or goes beyond the announced length is refused
    // and ends it: its room is let go and every later part is refused.
    Step add(const PartOf& part, std::string_view bytes);

    // The same in two steps, for bytes that are read straight into the
    // body: whether a part of this transfer may follow; then, once at most
    // room() + 1 of its bytes have been appended to body(), what they made.
    std::uint32_t number() const { return transfer_; }
    bool follows(const PartOf& part) const { return part.transfer == transfer_ && part.at == body_.size(); }
    std::size_t room() const { return expected_ - body_.size(); }
    std::string& body() { return body_; }
    Step added(std::size_t count);

    // The whole body, once complete.
    std::string take() { return std::move(body_); }

private:
    Assembly(std::uint32_t transfer, std::size_t expected, std::string body)
        : transfer_(transfer), expected_(expected), body_(std::move(body)) {}
    std::uint32_t transfer_;
    std::size_t expected_;
    std::string body_;
};

}  // namespace wshell
