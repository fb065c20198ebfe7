/*
 * Checks and repairs UTF-8, decodes percent escapes and cuts text on character boundaries, in pure
 * functions that share no state. to_valid_utf8 copies the prefix that utf8_valid_prefix accepts
 * and repairs only from there on, so well-formed text costs one scan and one copy. The two cutting
 * functions return views into their argument, whose bytes must outlive the result, and they do not
 * validate it.
 */
#include "text.h"

#include <cstdint>
#include <cstring>

namespace wshell {

namespace {
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
}  // namespace

// ASCII runs are checked 8 bytes at a time.
std::size_t utf8_valid_prefix(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        std::uint64_t word;
        // memcpy asks no alignment of `s`. The mask holds the top bit of each byte, so zero means
        // eight ASCII bytes in either byte order.
        if (i + 8 <= s.size() && (std::memcpy(&word, s.data() + i, 8), (word & 0x8080808080808080u) == 0)) {
            i += 8;
            continue;
        }
        auto b = static_cast<unsigned char>(s[i]);
        // C0 and C1 could only start overlong forms and F5 upward lies past U+10FFFF, so they get
        // 0, like a stray continuation byte.
        std::size_t len = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
        if (len == 0 || i + len > s.size()) return i;
        if (len > 1) {
            auto c = static_cast<unsigned char>(s[i + 1]);  // the lead bytes that narrow the second byte's range
            if ((b == 0xE0 && c < 0xA0) || (b == 0xED && c > 0x9F) || (b == 0xF0 && c < 0x90) || (b == 0xF4 && c > 0x8F))
                return i;
        }
        for (std::size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return i;
        i += len;
    }
    return i;
}

std::string to_valid_utf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = utf8_valid_prefix(s);
    out.append(s.substr(0, i));
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            out.push_back(s[i++]);
            continue;
        }
        // Length of the sequence and the allowed range of its second byte.
        std::size_t len = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) len = 2;
        else if (b == 0xE0) len = 3, lo = 0xA0;
        else if (b == 0xED) len = 3, hi = 0x9F;
        else if (b >= 0xE1 && b <= 0xEF) len = 3;
        else if (b == 0xF0) len = 4, lo = 0x90;
        else if (b == 0xF4) len = 4, hi = 0x8F;
        else if (b >= 0xF1 && b <= 0xF3) len = 4;
        // One U+FFFD for each maximal ill-formed part, as Unicode recommends.
        std::size_t j = i + 1;
        for (; len != 0 && j < i + len && j < s.size(); ++j) {
            auto c = static_cast<unsigned char>(s[j]);
            if (j == i + 1 ? (c < lo || c > hi) : (c < 0x80 || c > 0xBF)) break;
        }
        if (len != 0 && j == i + len)
            out.append(s.substr(i, len));
        else
            out.append(kReplacement);
        // Resumes at the byte that broke the sequence, as it may start a character: E2 82 41 gives
        // one U+FFFD, then "A".
        i = j;
    }
    return out;
}

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        int hi = -1, lo = -1;
        // Output is not decoded again: "%2541" gives "%41". A cut escape such as "%4" is copied.
        if (text[i] == '%' && i + 2 < text.size()) {
            hi = hex_value(text[i + 1]);
            lo = hex_value(text[i + 2]);
        }
        if (hi >= 0 && lo >= 0) {
            out.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

namespace {
bool continues(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
}  // namespace

std::string_view utf8_prefix_bytes(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    // text[end] is the first byte left out. With "aé" (3 bytes) and a limit of 2 it is the second
    // byte of "é", so the cut moves back to 1.
    std::size_t end = max_bytes;
    while (end > 0 && continues(text[end])) --end;
    return text.substr(0, end);
}

std::string_view utf8_prefix_chars(std::string_view text, std::size_t max_chars) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (continues(text[i])) continue;
        if (chars++ == max_chars) return text.substr(0, i);
    }
    return text;
}

}  // namespace wshell
