// Cutting text on a character boundary: the debug log's records and the
// titles that pages give windows and dialogs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wshell/text.h"

namespace {

// A text, a limit, and the prefix that the limit leaves.
struct Row {
    const char* name;
    std::string text;
    // Counts bytes in the first test below and characters in the second.
    std::size_t max;
    std::string prefix;
};

TEST(Text, PrefixOfAtMostSoManyBytes) {
    // With limit 2, "a\xc3\xa9" would be cut between the two bytes of its second character, so the
    // cut moves back to byte 1. In the four-byte row, limit 7 falls inside the second character
    // and only the first 4 bytes stay.
    const std::vector<Row> rows = {
        {"short enough", "abc", 3, "abc"},
        {"ASCII is cut anywhere", "abcdef", 4, "abcd"},
        {"not inside a two-byte character", "a\xc3\xa9", 2, "a"},
        {"right after one", "a\xc3\xa9z", 3, "a\xc3\xa9"},
        {"not inside a four-byte character", "\xf0\x9f\x98\x80\xf0\x9f\x98\x80", 7, "\xf0\x9f\x98\x80"},
        {"nothing left", "\xe2\x82\xac", 2, ""},
        {"zero bytes", "abc", 0, ""},
    };
    for (const auto& r : rows) EXPECT_EQ(wshell::utf8_prefix_bytes(r.text, r.max), r.prefix) << r.name;
}

TEST(Text, PrefixOfSoManyCharacters) {
    // The literals are split before "ab" and "a" because those letters are hex digits and would
    // otherwise be read as part of the \x80 escape.
    const std::vector<Row> rows = {
        {"fewer characters than the limit", "\xc3\xa9t\xc3\xa9", 3, "\xc3\xa9t\xc3\xa9"},
        {"characters, not bytes", "\xc3\xa9\xc3\xa9\xc3\xa9", 2, "\xc3\xa9\xc3\xa9"},
        {"a four-byte character counts once", "\xf0\x9f\x98\x80" "ab", 2, "\xf0\x9f\x98\x80" "a"},
        {"zero characters", "abc", 0, ""},
        {"empty", "", 5, ""},
    };
    for (const auto& r : rows) EXPECT_EQ(wshell::utf8_prefix_chars(r.text, r.max), r.prefix) << r.name;
}

TEST(Text, WindowTitlesAreCutTo4096Characters) {
    std::string e = "\xc3\xa9";
    std::string long_title;
    for (int i = 0; i < 5000; ++i) long_title += e;
    // The 17 MiB tail lies wholly past the limit, so none of it may show: the result is 4096
    // two-byte characters, 8192 bytes.
    long_title += std::string(17 * 1024 * 1024, 'a');
    std::string expected;
    for (int i = 0; i < 4096; ++i) expected += e;
    EXPECT_EQ(wshell::window_title(long_title), expected);
    EXPECT_EQ(wshell::window_title("Veltrisca"), "Veltrisca");
    std::string exact(4096, 'x');
    EXPECT_EQ(wshell::window_title(exact), exact);
}

}  // namespace
