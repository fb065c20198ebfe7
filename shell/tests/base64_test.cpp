/*
 * Checks vlt::base64_decode from two sides: a table of short texts with the exact bytes or the
 * exact error text, and one long text that covers each byte value. The table holds the decoder to
 * canonical input, so padding must be complete and unused bits must be zero. The long text is
 * built by a small encoder inside the test, so the expected value doesn't depend on library code.
 */
#include "lib/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Row {
    const char* name;
    // Offsets in the error texts count from 0 in this text, and symbols are given as decimal byte
    // values: '=' is 61, a line feed 10.
    std::string text;
    std::vector<std::uint8_t> bytes;  // when error is empty
    std::string error;
};

TEST(Base64, CanonicalOnly) {
    // "QQ==" and "QR==" would both give 0x41: Q is 16 and R is 17, and the last four bits of the
    // second symbol are left over. Only the form with those bits zero is accepted.
    const std::vector<Row> rows = {
        {"empty text is no bytes", "", {}, ""},
        {"two symbols and == give one byte", "QQ==", {0x41}, ""},
        {"three symbols and = give two bytes", "QUI=", {0x41, 0x42}, ""},
        {"full groups", "QUJD/+8A", {0x41, 0x42, 0x43, 0xFF, 0xEF, 0x00}, ""},
        {"missing padding", "QQ", {}, "Invalid padding"},
        {"missing one =", "QQ=", {}, "Invalid padding"},
        {"missing = after three symbols", "QUI", {}, "Invalid padding"},
        {"low bits set in the last of two symbols", "QR==", {}, "Invalid last symbol 82, offset 1."},
        {"low bits set in the last of three symbols", "QUJ=", {}, "Invalid last symbol 74, offset 2."},
        {"one symbol", "Q", {}, "Invalid input length: 1"},
        {"one symbol after a group", "QUJDR", {}, "Invalid input length: 5"},
        {"padding followed by data", "QQ==QQ==", {}, "Invalid symbol 61, offset 2."},
        {"= after one symbol", "Q===", {}, "Invalid symbol 61, offset 1."},
        {"= opening a group", "QUJD====", {}, "Invalid symbol 61, offset 4."},
        {"= alone", "=", {}, "Invalid symbol 61, offset 0."},
        {"= past the group's end", "QQ===", {}, "Invalid symbol 61, offset 4."},
        {"= past a full group", "QUI==", {}, "Invalid symbol 61, offset 4."},
        {"URL-safe symbol", "QUJD-_8A", {}, "Invalid symbol 45, offset 4."},
        {"line break", "QUJD\nQQ==", {}, "Invalid symbol 10, offset 4."},
        {"blank", " QQ==", {}, "Invalid symbol 32, offset 0."},
        {"non-ASCII byte", "QQ\xC3\xA9", {}, "Invalid symbol 195, offset 2."},
        {"first fault in text order wins", "Q!==QQ", {}, "Invalid symbol 33, offset 1."},
    };
    for (const auto& r : rows) {
        auto bytes = vlt::base64_decode(r.text);
        if (r.error.empty()) {
            // Stops the test here on an error, since the next line dereferences the result.
            ASSERT_TRUE(bytes) << r.name << ": " << bytes.error();
            EXPECT_EQ(*bytes, r.bytes) << r.name;
        } else {
            EXPECT_FALSE(bytes) << r.name;
            EXPECT_EQ(bytes.error(), r.error) << r.name;
        }
    }
}

TEST(Base64, EveryByteValueRoundTrips) {
    // 0..255 encoded by a plain reference encoder, three bytes to four symbols.
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<std::uint8_t>(i));
    std::string text;
    // 256 bytes make 85 full groups, which cover 0 to 254. The byte 255 is left for the lines
    // after the loop.
    for (std::size_t i = 0; i + 3 <= bytes.size(); i += 3) {
        const unsigned v = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
        for (int s = 18; s >= 0; s -= 6) text += alphabet[(v >> s) & 63];
    }
    // The single byte 0xFF splits into 63 and 3 << 4 = 48, so the text ends in "/w==".
    text += alphabet[0xFF >> 2];
    text += alphabet[(0xFF & 3) << 4];
    text += "==";
    auto decoded = vlt::base64_decode(text);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(*decoded, bytes);
}

}  // namespace
