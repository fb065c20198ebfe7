#include "base64.h"

#include <array>

namespace vlt {

namespace {

using wshell::fail;

constexpr std::uint8_t kNotSymbol = 0xFF;

constexpr std::array<std::uint8_t, 256> kValues = [] {
    std::array<std::uint8_t, 256> t{};
    t.fill(kNotSymbol);
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i) t[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
    return t;
}();

std::string at_text(std::string_view what, unsigned char byte, std::size_t offset) {
    return std::string(what) + std::to_string(byte) + ", offset " + std::to_string(offset) + ".";
}

}  // namespace

// The first fault in text order wins: a character outside the alphabet; then
// an "=" that does not close the text right after the second or third symbol
// of the last group, or one past that group's end; then a missing length or
// padding; then stray low bits in the last symbol.
wshell::Result<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
    const std::size_t n = text.size();
    auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    auto value = [&](std::size_t i) { return kValues[at(i)]; };

    std::size_t symbols = 0;
    while (symbols < n && value(symbols) != kNotSymbol) ++symbols;
    const std::size_t tail = symbols % 4;  // symbols in the last, partial group

    if (symbols < n) {
        if (at(symbols) != '=') return fail(at_text("Invalid symbol ", at(symbols), symbols));
        std::size_t end = symbols;
        while (end < n && at(end) == '=') ++end;
        if (tail < 2 || end < n) return fail(at_text("Invalid symbol ", '=', symbols));
        const std::size_t group_end = symbols - tail + 4;
        if (n > group_end) return fail(at_text("Invalid symbol ", '=', group_end));
        if (n < group_end) return fail("Invalid padding");
    } else if (tail == 1) {
        return fail("Invalid input length: " + std::to_string(n));
    } else if (tail != 0) {
        return fail("Invalid padding");
    }
    // Two symbols give one byte (4 bits spare), three give two (2 bits spare).
    if ((tail == 2 && (value(symbols - 1) & 0x0F)) || (tail == 3 && (value(symbols - 1) & 0x03)))
        return fail(at_text("Invalid last symbol ", at(symbols - 1), symbols - 1));

    std::vector<std::uint8_t> out;
    out.reserve(symbols / 4 * 3 + 2);
    std::size_t i = 0;
    for (; i + 4 <= symbols; i += 4) {
        const std::uint32_t v = value(i) << 18 | value(i + 1) << 12 | value(i + 2) << 6 | value(i + 3);
        out.push_back(static_cast<std::uint8_t>(v >> 16));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
        out.push_back(static_cast<std::uint8_t>(v));
    }
    if (tail >= 2) {
        const std::uint32_t v = value(i) << 18 | value(i + 1) << 12 | (tail == 3 ? value(i + 2) << 6 : 0);
        out.push_back(static_cast<std::uint8_t>(v >> 16));
        if (tail == 3) out.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    return out;
}

}  // namespace vlt
