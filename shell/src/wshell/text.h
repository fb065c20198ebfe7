// Small rules of text, one home each: ASCII letter classes, hex digits,
// percent-decoding, the repair of bytes that are not UTF-8, and cutting text
// on a character boundary.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace wshell {

// The value of one hex digit, in either letter case; -1 for anything else.
inline int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
inline bool is_hex(char c) { return hex_value(c) >= 0; }

// ASCII letter classes, whatever the locale.
inline bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
inline char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// "%XY" escapes to bytes; a "%" that starts no escape stays as it is.
std::string percent_decode(std::string_view text);

// Length of the longest well-formed UTF-8 prefix.
std::size_t utf8_valid_prefix(std::string_view bytes);
inline bool is_valid_utf8(std::string_view bytes) { return utf8_valid_prefix(bytes) == bytes.size(); }

// Bytes to UTF-8 text: every maximal ill-formed part becomes one U+FFFD, as
// Unicode recommends.
std::string to_valid_utf8(std::string_view bytes);

// The longest prefix of at most `max_bytes` bytes that does not end inside a
// character.
std::string_view utf8_prefix_bytes(std::string_view text, std::size_t max_bytes);
// The prefix made of the first `max_chars` characters (code points).
std::string_view utf8_prefix_chars(std::string_view text, std::size_t max_chars);

// A title that a page gives a window or a dialog, cut to kMaxTitleChars
// characters: the X server refuses a title of many megabytes, and GDK ends
// the program over it.
inline constexpr std::size_t kMaxTitleChars = 4096;
inline std::string window_title(std::string_view title) { return std::string(utf8_prefix_chars(title, kMaxTitleChars)); }

}  // namespace wshell
