#include "binary_form.h"

#include <algorithm>
#include <charconv>

namespace wshell {

namespace {

std::uint64_t u32_at(std::string_view s, std::size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + at;
    return std::uint64_t{p[0]} | std::uint64_t{p[1]} << 8 | std::uint64_t{p[2]} << 16 | std::uint64_t{p[3]} << 24;
}

}  // namespace

std::size_t path_and_bytes_length(std::string_view head) {
    if (head.size() < kPathAndBytesHead) return 0;
    return static_cast<std::size_t>(kPathAndBytesHead + u32_at(head, 0) + u32_at(head, 4));
}

std::optional<PathAndBytes> decode_path_and_bytes(std::string_view body) {
    if (body.size() < kPathAndBytesHead || path_and_bytes_length(body) != body.size()) return std::nullopt;
    const std::size_t path_length = static_cast<std::size_t>(u32_at(body, 0));
    const auto* start = reinterpret_cast<const std::uint8_t*>(body.data());
    return PathAndBytes{body.substr(kPathAndBytesHead, path_length),
                        {start + kPathAndBytesHead + path_length, body.size() - kPathAndBytesHead - path_length}};
}

namespace {

template <typename T>
std::optional<T> decimal(std::string_view text) {
    T value{};
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
    return value;
}

}  // namespace

std::optional<PartOf> part_of(std::optional<std::string_view> transfer, std::optional<std::string_view> at) {
    if (!transfer) return std::nullopt;
    auto number = decimal<std::uint32_t>(*transfer);
    if (!number) return std::nullopt;
    PartOf part{*number, std::nullopt};
    if (at) {
        part.at = decimal<std::size_t>(*at);
        if (!part.at) return std::nullopt;
    }
    return part;
}

std::pair<Assembly::Step, std::optional<Assembly>> Assembly::start(std::uint32_t transfer, std::string first) {
    const std::size_t expected = path_and_bytes_length(first);
    if (first.size() < kPathAndBytesHead || first.size() > expected) return {Step::refused, std::nullopt};
    try {
        first.reserve(expected);
    } catch (const std::exception&) {
        // An announced length beyond what can be had: room is made as it comes.
    }
    const Step step = first.size() == expected ? Step::complete : Step::more;
    return {step, Assembly(transfer, expected, std::move(first))};
}

Assembly::Step Assembly::add(const PartOf& part, std::string_view bytes) {
    if (part.transfer != transfer_) return Step::refused;
    if (!follows(part)) return added(0);
    const std::size_t count = std::min(bytes.size(), room() + 1);
    body_.append(bytes.substr(0, count));
    return added(count);
}

Assembly::Step Assembly::added(std::size_t count) {
    if (count == 0 || body_.size() > expected_) {
        std::string().swap(body_);  // lets go of the room, which assigning would keep
        expected_ = 0;  // and so every later part is refused too
        return Step::refused;
    }
    return body_.size() == expected_ ? Step::complete : Step::more;
}

}  // namespace wshell
