/*
 * Checks how the text of a file argument becomes a path to open or a name to show, and how a URL
 * splits into its parts. The path rules are an argument, so a single run covers both the Windows
 * and the POSIX answers. Tables of rows go through check_open and check_names, which make one call
 * a row and print the row's name when it fails. Opening can refuse with an error text, whereas
 * naming falls back to the whole argument. The tests share only constant error texts, so their
 * order does not matter.
 */
#include "lib/file_url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using vlt::PathRules;

// One argument and its outcome: a path, or a refusal with its text. Rows that expect a path leave
// the error empty, and it is not compared.
struct OpenRow {
    const char* name;
    std::string arg;
    std::optional<std::string> path;  // nothing: the error below
    std::string error;
};

void check_open(PathRules rules, const std::vector<OpenRow>& rows) {
    for (const auto& r : rows) {
        auto path = vlt::opened_path(r.arg, rules);
        // Turning the result into an optional lets one comparison cover both outcomes: a refusal
        // where a path was expected shows up as nothing against a text.
        EXPECT_EQ(path ? std::optional(*path) : std::nullopt, r.path) << r.name;
        if (!r.path) {
            EXPECT_EQ(path.error(), r.error) << r.name;
        }
    }
}

// The two refusals differ in kind: this one answers a content URL under either rule set, the next
// a file URL that parses but gives no path under the rules in use.
const std::string kNoUrl = "cannot use a URL to load files on desktop and iOS";
const std::string kInvalid = "invalid file URL";

// Segments are decoded one by one and joined with backslashes, so C%3A still counts as a drive. A
// drive alone gains a backslash because C: by itself means the current folder of that drive. A
// host other than localhost becomes the server of a network path.
TEST(OpenedPath, WindowsRules) {
    // A malformed escape such as %zz makes the text a plain path, handed back unchanged, while %FF
    // is a valid escape whose byte is not UTF-8 and is refused.
    check_open(PathRules::windows, {
        {"plain path unchanged", "C:\\figures\\square.vtj", "C:\\figures\\square.vtj", ""},
        {"file URL with a drive", "file:///C:/figures/square.vtj", "C:\\figures\\square.vtj", ""},
        {"percent-decoded segments", "file:///C:/my%20figures/a.vtj", "C:\\my figures\\a.vtj", ""},
        {"percent-encoded drive colon", "file:///C%3A/a.vtj", "C:\\a.vtj", ""},
        {"lower-case encoded colon", "file:///d%3a/a.vtj", "d:\\a.vtj", ""},
        {"localhost is the local machine", "file://localhost/C:/a.vtj", "C:\\a.vtj", ""},
        {"localhost in capitals too", "file://LOCALHOST/C:/a.vtj", "C:\\a.vtj", ""},
        {"drive alone is its root", "file:///C:", "C:\\", ""},
        {"drive root", "file:///C:/", "C:\\", ""},
        {"other host is a network path", "file://server/share/a.vtj", "\\\\server\\share\\a.vtj", ""},
        {"query and fragment are not the path", "file:///C:/a.vtj?x=1#top", "C:\\a.vtj", ""},
        {"no drive", "file:///figures/a.vtj", std::nullopt, kInvalid},
        {"empty path", "file://", std::nullopt, kInvalid},
        {"segment not UTF-8 once decoded", "file:///C:/a%FF.vtj", std::nullopt, kInvalid},
        {"content URL", "content://provider/document/primary%3Aa.vtj", std::nullopt, kNoUrl},
        {"scheme in capitals is a plain path", "FILE:///C:/a.vtj", "FILE:///C:/a.vtj", ""},
        {"leading blank is a plain path", " file:///C:/a.vtj", " file:///C:/a.vtj", ""},
        {"prefix that does not parse is a plain path", "file://exa mple/a.vtj", "file://exa mple/a.vtj", ""},
        {"bad escape is a plain path", "file:///C:/a%zz.vtj", "file:///C:/a%zz.vtj", ""},
    });
}

// POSIX has no path form for another host, so only an empty host or localhost passes, without port
// or user. A decoded slash would split one segment in two, home/u%2Fv reading as home/u/v, and a
// NUL would end the name early in C calls.
TEST(OpenedPath, PosixRules) {
    check_open(PathRules::posix, {
        {"plain path unchanged", "/home/u/a.vtj", "/home/u/a.vtj", ""},
        {"relative plain path unchanged", "figs/a.vtj", "figs/a.vtj", ""},
        {"file URL", "file:///home/u/a.vtj", "/home/u/a.vtj", ""},
        {"localhost", "file://localhost/home/u/a.vtj", "/home/u/a.vtj", ""},
        {"percent-decoded", "file:///home/u/my%20figures/%C3%A9.vtj", "/home/u/my figures/\xC3\xA9.vtj", ""},
        {"raw blank in the path stands for itself", "file:///home/u/my figures/a.vtj", "/home/u/my figures/a.vtj", ""},
        {"bytes that are not UTF-8 are a POSIX name", "file:///tmp/a%FF", "/tmp/a\xFF", ""},
        {"trailing slash kept", "file:///home/u/", "/home/u/", ""},
        {"root", "file:///", "/", ""},
        {"empty path is the root", "file://", "/", ""},
        {"other host", "file://server/share/a.vtj", std::nullopt, kInvalid},
        {"port", "file://localhost:8080/a.vtj", std::nullopt, kInvalid},
        {"user", "file://me@localhost/a.vtj", std::nullopt, kInvalid},
        {"segment decoding to a slash", "file:///home/u%2Fv/a.vtj", std::nullopt, kInvalid},
        {"segment decoding to NUL", "file:///home/a%00.vtj", std::nullopt, kInvalid},
        {"content URL", "content://provider/document/primary%3Aa.vtj", std::nullopt, kNoUrl},
        {"bad escape is a plain path", "file:///a%2", "file:///a%2", ""},
        {"control character is a plain path", "file:///a\tb", "file:///a\tb", ""},
    });
}

// There is no error field: when a path has no last name, the expected answer is the argument
// itself.
struct NameRow {
    const char* name;
    std::string arg, answer;
};

void check_names(PathRules rules, const std::vector<NameRow>& rows) {
    for (const auto& r : rows) EXPECT_EQ(vlt::path_file_name(r.arg, rules), r.answer) << r.name;
}

// The fallback gives back the argument as typed, not its converted form: the URL of a drive root
// stays a URL instead of becoming C:\.
TEST(FileName, WindowsRules) {
    // The two verbatim UNC prefix rows sit on either side of a boundary: //?/UNC has 7 characters,
    // and the form with its closing separator has 8.
    check_names(PathRules::windows, {
        {"plain path", "C:\\figures\\square.vtj", "square.vtj"},
        {"trailing separator", "C:\\figures\\", "figures"},
        {"forward slashes separate", "C:/figures/a.vtj", "a.vtj"},
        {"dot components ignored", "C:\\figures\\.\\", "figures"},
        {"drive root has none", "C:\\", "C:\\"},
        {"drive alone has none", "C:", "C:"},
        {"drive-relative name", "C:a.vtj", "a.vtj"},
        {"ends in ..", "C:\\figures\\..", "C:\\figures\\.."},
        {"share alone has none", "\\\\server\\share\\", "\\\\server\\share\\"},
        {"file on a share", "\\\\server\\share\\a.vtj", "a.vtj"},
        {"verbatim drive path", "\\\\?\\C:\\a.vtj", "a.vtj"},
        {"verbatim share alone", "\\\\?\\UNC\\server\\share", "\\\\?\\UNC\\server\\share"},
        // Found by the fuzz harness: the prefix was taken as one byte longer than the text.
        {"verbatim UNC prefix alone", "//?/UNC", "//?/UNC"},
        {"verbatim UNC prefix and a separator", "\\\\?\\UNC\\", "\\\\?\\UNC\\"},
        {"empty text", "", ""},
        {"file URL decoded", "file:///C:/my%20figures/a%20b.vtj", "a b.vtj"},
        {"file URL host dropped", "file://server/share/a.vtj", "a.vtj"},
        {"content URL keeps its encoded segment", "content://provider/document/primary%3Afigs%2Fa.vtj",
         "primary%3Afigs%2Fa.vtj"},
        {"content URL with a plain segment", "content://provider/document/primary%3Aa.vtj", "primary%3Aa.vtj"},
        {"content URL without a segment", "content://provider/", "content://provider/"},
        {"content URL trailing slash", "content://provider/doc/", "doc"},
        {"file URL of a drive root", "file:///C:/", "file:///C:/"},
    });
}

// Here a backslash or a drive letter is ordinary text. The name is for showing, not for opening:
// %FF becomes the three bytes of U+FFFD, while opened_path keeps the raw byte. A content URL is
// decoded unless a segment hides a slash as %2F.
TEST(FileName, PosixRules) {
    check_names(PathRules::posix, {
        {"plain path", "/home/u/square.vtj", "square.vtj"},
        {"trailing separator", "/home/u/figs/", "figs"},
        {"backslash is part of a name", "C:\\figures\\square.vtj", "C:\\figures\\square.vtj"},
        {"dot components ignored", "/home/u/./", "u"},
        {"root has none", "/", "/"},
        {"ends in ..", "/home/..", "/home/.."},
        {"dot alone", ".", "."},
        {"relative name", "a.vtj", "a.vtj"},
        {"empty text", "", ""},
        {"file URL decoded", "file:///home/u/a%20b.vtj", "a b.vtj"},
        {"name that is not UTF-8 gets U+FFFD", "file:///tmp/a%FF.vtj", "a\xEF\xBF\xBD.vtj"},
        {"content URL with %2F keeps its encoded segment", "content://provider/document/primary%3Afigs%2Fa.vtj",
         "primary%3Afigs%2Fa.vtj"},
        {"content URL whose path converts is decoded", "content://provider/document/primary%3Aa.vtj",
         "primary:a.vtj"},
        {"content URL without a segment", "content://provider/", "content://provider/"},
        {"content URL without a path", "content://provider", "content://provider"},
    });
}

// The parts come back without their delimiters and without decoding: the path keeps %20 and its
// leading slash, and the port stays a text.
TEST(ParseUrl, Parts) {
    auto url = wshell::parse_url_parts("content://me@provider:99/doc/a%20b?q=1#frag");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme, "content");
    EXPECT_EQ(url->userinfo, "me");
    EXPECT_EQ(url->host, "provider");
    EXPECT_EQ(url->port, "99");
    EXPECT_EQ(url->path, "/doc/a%20b");
    EXPECT_EQ(url->query, "q=1");
    EXPECT_EQ(url->fragment, "frag");

    struct Row {
        const char* name;
        std::string text;
        bool parses;
    };
    // 65536 is one above the largest port. In the byte escapes, a hexadecimal digit placed right
    // after \xA9 would be read as part of the same escape.
    const std::vector<Row> rows = {
        {"IPv6 host", "file://[::1]/a", true},
        {"no scheme", "//host/a", false},
        {"scheme starting with a digit", "1file:///a", false},
        {"port too large", "file://h:65536/a", false},
        {"port not digits", "file://h:8a/a", false},
        {"unclosed IPv6 host", "file://[::1/a", false},
        {"blank in host", "file://a b/c", false},
        {"non-ASCII host", "file://h\xC3\xA9/c", false},
        {"truncated escape", "file:///a%4", false},
        {"DEL in path", "file:///a\x7F", false},
        {"empty port is none", "file://h:/a", true},
    };
    for (const auto& r : rows) EXPECT_EQ(wshell::parse_url_parts(r.text).has_value(), r.parses) << r.name;
}

}  // namespace
