// The archive step (tools/mkarchive) and the archive's reads, over the fixture
// front end in data/archive that the real build step turned into this
// executable's builtin_archive().

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "lib/archive.h"
#include "lib/hash_source.h"
#include "compress.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

const fs::path kFixture = fs::path(VLT_TEST_DATA) / "archive";
const std::string kTool = std::string(VLT_TOOLS_DIR) + "/vlt_mkarchive";
// The leading blank lets this go straight after "<style": an element with media="screen" keeps
// that attribute behind the nonce.
constexpr std::string_view kStyleNonce = " nonce=\"__SHELL_STYLE_NONCE__\"";

// Binary mode and the raw buffer copy keep CR LF as stored. A file that cannot be opened gives an
// empty string, not an error.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The unnamed stream is destroyed at the end of its statement, which closes the file, so a tool
// started next sees the full bytes.
void write_file(const fs::path& p, std::string_view bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct ToolRun {
    // The tool's exit code, or -1 when the pipe could not be opened or the process did not exit
    // normally, as after a signal.
    int status;
    std::string output;
};

// Collects stdout and stderr as one text, because the reason for a failure is checked there. args
// goes to the shell as it stands and is split at blanks, so the paths in it must hold no blanks.
ToolRun run_tool(const std::string& args) {
    ToolRun r{-1, {}};
    FILE* p = popen((kTool + " " + args + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    // Reads to the end of the pipe before pclose waits for the tool, which could otherwise block
    // on a full pipe.
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.output.append(buf, n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// Derives the expected keys from the folder itself: build/worker.js below it gives
// "/build/worker.js". Directory iteration has no defined order, hence the sort, which matches the
// order of the archive's entries.
std::vector<std::string> fixture_keys() {
    std::vector<std::string> keys;
    for (const auto& e : fs::recursive_directory_iterator(kFixture))
        if (e.is_regular_file()) keys.push_back("/" + e.path().lexically_relative(kFixture).generic_string());
    std::sort(keys.begin(), keys.end());
    return keys;
}

const vlt::Archive kArchive{vlt::builtin_archive()};

}  // namespace

// Every file becomes an entry under its URL path, bytes intact (CR LF kept);
// only inline style elements of HTML pages gain the nonce placeholder.
TEST(ArchiveBuild, EveryFileIsAnEntryWithItsBytes) {
    const auto& t = vlt::builtin_archive();
    std::vector<std::string> keys;
    for (const auto& e : t.entries) keys.emplace_back(e.key);
    EXPECT_EQ(keys, fixture_keys());
    // In a sorted list equal keys are neighbours, so this check and the next together demand
    // strictly ascending keys without duplicates.
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());

    for (const std::string& key : keys) {
        SCOPED_TRACE(key);
        // substr(1) drops the leading slash, because the path operator / discards its left side
        // when the right one is absolute.
        std::string expected = read_file(kFixture / key.substr(1));
        // Repeats what the build step does to a page: the attribute goes in 6 characters after the
        // match, the length of "<style", and the search resumes there so that the same tag is not
        // found again.
        if (key.ends_with(".html"))
            for (std::size_t at = 0; (at = expected.find("<style", at)) != std::string::npos; at += 6)
                expected.insert(at + 6, kStyleNonce);
        auto got = vlt::archive_get(kArchive, key);
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, expected);
    }
}

TEST(ArchiveBuild, StyleElementsGetTheNoncePlaceholder) {
    struct Row {
        const char* name;
        std::string key;
        std::string must_contain;
        std::size_t placeholders;
    };
    const std::vector<Row> rows = {
        {"404 page's style", "/aide/fr/404.html", "<style nonce=\"__SHELL_STYLE_NONCE__\">h1", 1},
        {"attributes kept after it", "/aide/en/404.html", "<style nonce=\"__SHELL_STYLE_NONCE__\" media=\"screen\">", 2},
        {"page without style", "/index.html", "<div id=\"main\">", 0},
        {"scripts untouched", "/aide/fr/index.html", "<script>\r\nwindow.theme", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto page = vlt::archive_get(kArchive, r.key);
        ASSERT_TRUE(page);
        EXPECT_NE(page->find(r.must_contain), std::string::npos) << *page;
        std::size_t n = 0;
        for (std::size_t at = 0; (at = page->find("__SHELL_STYLE_NONCE__", at)) != std::string::npos; ++at) ++n;
        EXPECT_EQ(n, r.placeholders);
    }
}

// The hashes for a key are the global list followed by the page's own inline scripts; a key that
// is no page, or is not stored, still gets the global list.
TEST(ArchiveBuild, ScriptHashSources) {
    // app-D4x9.js (CR LF) and app-copy.js (LF) hash alike: one source.
    std::vector<std::string> global = {vlt::sha256_source("import './worker.js';\nconsole.log('app');\n"),
                                       vlt::sha256_source("self.onmessage = (e) => postMessage(e.data);\n"),
                                       vlt::sha256_source("function menu() {}\n")};
    // The global list is expected in text order, while a page's own sources keep document order,
    // so just this one is sorted.
    std::sort(global.begin(), global.end());
    // Document order; not the src script, the commented one, the one in a textarea;
    // the parser's CR LF -> LF applies to inline text.
    const std::vector<std::string> help = {vlt::sha256_source("\nwindow.theme = \"clair\";\n"),
                                           vlt::sha256_source("var search = \"</scrip\" + \"t>\";"), vlt::sha256_source("menu()")};

    struct Row {
        const char* name;
        std::string key;
        std::vector<std::string> own;
    };
    const std::vector<Row> rows = {
        {"start page: global list only", "/index.html", {}},
        {"help page", "/aide/fr/index.html", help},
        {"nested help page", "/aide/fr/un-chapitre/une-section/une-page.html", help},
        {"404 page", "/aide/fr/404.html", {}},
        {"not a page", "/build/worker.js", {}},
        {"unknown key", "/nothing.html", {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<std::string> expected = global;
        expected.insert(expected.end(), r.own.begin(), r.own.end());
        std::vector<std::string> got;
        for (const auto& h : vlt::archive_script_hashes(kArchive, r.key)) {
            EXPECT_EQ(h.kind, vlt::HashKind::Script);
            // 53 characters: 8 for 'sha256- with its opening quote, 44 for the Base64 of a 32-byte
            // digest and 1 for the closing quote.
            EXPECT_EQ(h.text.size(), 53u);
            got.emplace_back(h.text);
        }
        EXPECT_EQ(got, expected);
    }

    // Every HTML page has its page entry, empty or not.
    std::vector<std::string> pages, html;
    for (const auto& p : vlt::builtin_archive().pages) pages.emplace_back(p.key);
    for (const auto& k : fixture_keys())
        if (k.ends_with(".html")) html.push_back(k);
    EXPECT_EQ(pages, html);
}

TEST(ArchiveGet, ExactKeysOnly) {
    struct Row {
        const char* name;
        std::string key;
        bool found;
    };
    // "\xC3\xA9" is closed before "clair.png" because the c would be read as one more hex digit.
    // The s suffix keeps the trailing NUL, without which that row would ask for the stored
    // "/index.html".
    const std::vector<Row> rows = {
        {"stored key", "/index.html", true},
        {"letters as stored", "/build/Figure.svg", true},
        {"other letter case", "/build/figure.svg", false},
        {"non-ASCII key", "/aide/images/\xC3\xA9" "clair.png", true},
        {"without the leading slash", "index.html", false},
        {"a prefix of a key", "/index.htm", false},
        {"a key with more after it", "/index.html/", false},
        {"a folder", "/aide/fr", false},
        {"empty", "", false},
        {"embedded NUL", "/index.html\0"s, false},
    };
    for (const Row& r : rows) EXPECT_EQ(vlt::archive_get(kArchive, r.key).has_value(), r.found) << r.name;
}

// A stream that does not decode counts as a missing entry.
TEST(ArchiveGet, CorruptEntriesAreMissing) {
    const std::string plain = "<!doctype html><p>" + std::string(5000, 'x') + "</p>";
    const std::string good = compress(plain);
    // Two whole streams, two garbage bytes, half a stream, a whole stream and "!". With n = 40
    // these start at 0, 40, 80, 82, 102 and 142, and the blob has 143 bytes; the offsets below
    // depend on this order.
    const std::string blob = good + good + "\x01\x02" + good.substr(0, good.size() / 2) + good + "!";
    const std::size_t n = good.size();
    // Zero bytes are no valid stream, so "/b-empty" is missing rather than an empty file. "/f"
    // asks for 8 bytes where 4 are left. The end of "/g" wraps round to 1, which a plain
    // comparison of offset plus size with the blob's size would let through. "/h" starts with a
    // sound stream but has a second one behind it.
    const std::array entries = {
        vlt::ArchiveEntry{"/a-good", 0, n},
        vlt::ArchiveEntry{"/b-empty", 0, 0},
        vlt::ArchiveEntry{"/c-garbage", 2 * n, 2},
        vlt::ArchiveEntry{"/d-cut-short", 2 * n + 2, n / 2},
        vlt::ArchiveEntry{"/e-stray-byte-after", 2 * n + 2 + n / 2, n + 1},
        vlt::ArchiveEntry{"/f-past-the-blob", blob.size() - 4, 8},
        vlt::ArchiveEntry{"/g-offset-overflows", ~std::uint64_t{0}, 2},
        vlt::ArchiveEntry{"/h-two-streams", 0, 2 * n},
    };
    vlt::ArchiveTables t;
    t.blob = reinterpret_cast<const unsigned char*>(blob.data());
    t.blob_size = blob.size();
    t.entries = entries;
    const vlt::Archive archive(t);

    EXPECT_EQ(vlt::archive_get(archive, "/a-good"), plain);
    for (const auto& e : entries)
        if (e.key != "/a-good") {
            EXPECT_FALSE(vlt::archive_get(archive, e.key)) << e.key;
        }
}

// Outputs are left as they are when nothing they depend on changed, and
// rewritten when a file does; a missing folder stops the build with a reason.
TEST(ArchiveTool, RunsAndReruns) {
    // The process id keeps test processes that run side by side apart; the removal clears what an
    // earlier process with the same id may have left.
    const fs::path dir = fs::temp_directory_path() / ("vlt-archive-tool-" + std::to_string(getpid()));
    fs::remove_all(dir);
    write_file(dir / "front/index.html", "<!doctype html><script>a()</script>");
    write_file(dir / "front/x.js", "x\r\n");
    const std::string args = (dir / "front").string() + " " + (dir / "out").string() + " sample-1";

    ToolRun first = run_tool(args);
    ASSERT_EQ(first.status, 0) << first.output;
    const std::string cpp = read_file(dir / "out/sample-1.cpp");
    EXPECT_NE(cpp.find("vlt_archive_sample_1_blob"), std::string::npos);
    // x.js holds "x\r\n" but is listed under the hash of "x\n", so line ends are normalized before
    // hashing.
    EXPECT_NE(cpp.find(vlt::sha256_source("x\n")), std::string::npos);
    EXPECT_NE(cpp.find(vlt::sha256_source("a()")), std::string::npos);
    EXPECT_NE(read_file(dir / "out/sample-1.S").find(".incbin \"" + (dir / "out/sample-1.blob").string() + "\""),
              std::string::npos);
    const auto stamp = fs::last_write_time(dir / "out/sample-1.cpp");

    ToolRun second = run_tool(args);
    EXPECT_EQ(second.status, 0);
    EXPECT_NE(second.output.find("up to date"), std::string::npos) << second.output;
    EXPECT_EQ(fs::last_write_time(dir / "out/sample-1.cpp"), stamp);

    // The new page is exactly as long as the old one, so comparing file sizes alone would miss the
    // change.
    write_file(dir / "front/index.html", "<!doctype html><script>b()</script>");
    ToolRun third = run_tool(args);
    EXPECT_EQ(third.status, 0);
    EXPECT_NE(read_file(dir / "out/sample-1.cpp").find(vlt::sha256_source("b()")), std::string::npos);

    ToolRun missing = run_tool((dir / "no-such-folder").string() + " " + (dir / "out").string() + " x");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.output.find("front-end folder " + (dir / "no-such-folder").string() + " does not exist"),
              std::string::npos)
        << missing.output;
    fs::remove_all(dir);
}
