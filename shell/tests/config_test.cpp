// The parsers the configuration record uses, and the generator's refusal of
// faulty configuration folders.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "wshell/config.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Runs tables of cases against the version and address parsers, and runs the configuration
// generator as a child process. A parser row pairs a text with the fields expected from it, or
// with nullopt where the text must be refused. The generator tests go through a fixture: it copies
// the configuration folder, edit() breaks or changes one JSON file in the copy, generate() runs
// the script and returns its exit status and output, and output_file() reads back the generated
// source. Because the copy is what gets edited, the configured folder itself stays as it was.
TEST(SemVer, Parses) {
    struct Row {
        const char* name;
        const char* text;
        // nullopt means the parser must refuse the text, so a refusal is an expected result like
        // any other.
        std::optional<wshell::SemVer> expected;
    };
    using V = wshell::SemVer;
    // The limits come in pairs: 18446744073709551615 is the largest 64-bit unsigned value and must
    // be kept, while one more must be refused instead of wrapping to 0. Leading zeros are refused
    // in the three numbers and in all-digit pre-release parts, but "0a" and build text may have
    // them.
    const std::vector<Row> rows = {
        {"the program's version", "10.0.4", V{10, 0, 4, "", ""}},
        {"zeros", "0.0.0", V{0, 0, 0, "", ""}},
        {"pre-release and build", "1.2.3-alpha.1+build.5", V{1, 2, 3, "alpha.1", "build.5"}},
        {"hyphen inside pre-release", "1.2.3-rc-1", V{1, 2, 3, "rc-1", ""}},
        {"alphanumeric with leading zero", "1.2.3-0a", V{1, 2, 3, "0a", ""}},
        {"build may have leading zeros", "1.2.3+001", V{1, 2, 3, "", "001"}},
        {"largest number", "18446744073709551615.0.0", V{18446744073709551615ull, 0, 0, "", ""}},
        {"empty", "", std::nullopt},
        {"one part", "10", std::nullopt},
        {"two parts", "10.0", std::nullopt},
        {"four parts", "10.0.4.1", std::nullopt},
        {"leading zero", "01.0.4", std::nullopt},
        {"leading zero in minor", "1.00.4", std::nullopt},
        {"empty part", "1..4", std::nullopt},
        {"empty pre-release", "1.2.3-", std::nullopt},
        {"empty build", "1.2.3+", std::nullopt},
        {"numeric pre-release with leading zero", "1.2.3-01", std::nullopt},
        {"empty pre-release identifier", "1.2.3-a..b", std::nullopt},
        {"underscore", "1.2.3-a_b", std::nullopt},
        {"blank before", " 1.2.3", std::nullopt},
        {"blank after", "1.2.3 ", std::nullopt},
        {"overflow", "18446744073709551616.0.0", std::nullopt},
        {"prefix v", "v1.2.3", std::nullopt},
        {"sign", "+1.2.3", std::nullopt},
    };
    for (const Row& r : rows) {
        const auto v = wshell::parse_semver(r.text);
        // This stops the test on a mismatch, because the lines below read through both optionals.
        ASSERT_EQ(v.has_value(), r.expected.has_value()) << r.name;
        // Past the assertion above both sides are empty here, so a refused text has nothing left
        // to compare.
        if (!v) continue;
        EXPECT_EQ(v->major, r.expected->major) << r.name;
        EXPECT_EQ(v->minor, r.expected->minor) << r.name;
        EXPECT_EQ(v->patch, r.expected->patch) << r.name;
        EXPECT_EQ(v->pre, r.expected->pre) << r.name;
        EXPECT_EQ(v->build, r.expected->build) << r.name;
        // Writing the parsed value must give back the input exactly, which also catches a lost
        // separator before the pre-release or build part.
        EXPECT_EQ(v->to_string(), r.text) << r.name;
    }
}

TEST(SemVer, Precedence) {
    struct Row {
        const char* lower;
        const char* higher;
        // Set for pairs that differ in build text only, or not at all; build text takes no part in
        // precedence.
        bool equal = false;  // the two have equal precedence
    };
    // The chain of the semantic-versioning rules, then the cases that a
    // plain text or number comparison gets wrong.
    const std::vector<Row> rows = {
        {"1.0.0-alpha", "1.0.0-alpha.1"},
        {"1.0.0-alpha.1", "1.0.0-alpha.beta"},
        {"1.0.0-alpha.beta", "1.0.0-beta"},
        {"1.0.0-beta", "1.0.0-beta.2"},
        {"1.0.0-beta.2", "1.0.0-beta.11"},
        {"1.0.0-beta.11", "1.0.0-rc.1"},
        {"1.0.0-rc.1", "1.0.0"},
        {"10.0.4", "10.0.5"},
        {"10.0.4", "10.1.0"},
        {"9.9.9", "10.0.0"},
        {"10.0.4", "11.0.0-alpha"},
        {"1.0.0-9", "1.0.0-10"},
        {"1.0.0-99999999999999999999999", "1.0.0-100000000000000000000000"},
        {"1.0.0-999", "1.0.0-a"},
        {"1.0.0-B", "1.0.0-a"},
        {"1.0.0-a-1", "1.0.0-a1"},
        {"10.0.4+build.1", "10.0.4+build.2", true},
        {"10.0.4", "10.0.4+x", true},
        {"1.0.0-rc.1+a", "1.0.0-rc.1", true},
        {"10.0.4", "10.0.4", true},
    };
    for (const Row& r : rows) {
        const auto a = wshell::parse_semver(r.lower);
        const auto b = wshell::parse_semver(r.higher);
        // Both texts must be valid versions; a typing slip in a row ends the test here before the
        // empty value is read.
        ASSERT_TRUE(a && b) << r.lower;
        // The result must be exactly -1, 0 or 1, not just a value of the right sign. With equal
        // rows the negated value below is still 0.
        const int expected = r.equal ? 0 : -1;
        EXPECT_EQ(wshell::compare_semver(*a, *b), expected) << r.lower << " vs " << r.higher;
        EXPECT_EQ(wshell::compare_semver(*b, *a), -expected) << r.lower << " vs " << r.higher;
    }
}

// Checks the split into parts and the normal form that to_string() writes. Scheme and host are
// folded to lower case while the path keeps its case, an http or ws address without a path gets
// "/", and a port equal to the scheme's default is stored as no port.
TEST(Url, Parses) {
    struct Row {
        const char* name;
        const char* text;
        std::optional<wshell::Url> expected;
        // Null means the text is already in normal form and must come back unchanged.
        const char* written = nullptr;  // to_string(), when it differs from the text
    };
    using U = wshell::Url;
    // Ports are bounded at 65535, so 65536 is refused. The row for ipc shows that the "/" is not
    // added to every scheme: its path stays empty and the text is written back without one.
    const std::vector<Row> rows = {
        {"development address", "http://localhost:8082/?debug=1", U{"http", "localhost", "/", "debug=1", "", 8082}},
        {"release address", "https://veltrisca.io/install/latest.json",
         U{"https", "veltrisca.io", "/install/latest.json", "", "", std::nullopt}},
        {"loopback release address", "http://127.0.0.1:47613/install/latest.json",
         U{"http", "127.0.0.1", "/install/latest.json", "", "", 47613}},
        {"letter case of scheme and host", "HTTPS://Veltrisca.IO/A", U{"https", "veltrisca.io", "/A", "", "", std::nullopt},
         "https://veltrisca.io/A"},
        {"no path", "http://localhost", U{"http", "localhost", "/", "", "", std::nullopt}, "http://localhost/"},
        {"web socket", "ws://localhost:8082", U{"ws", "localhost", "/", "", "", 8082}, "ws://localhost:8082/"},
        {"default port dropped", "http://localhost:80/", U{"http", "localhost", "/", "", "", std::nullopt},
         "http://localhost/"},
        {"empty port", "http://localhost:/", U{"http", "localhost", "/", "", "", std::nullopt}, "http://localhost/"},
        {"IPv6 literal", "http://[::1]:8082/x", U{"http", "[::1]", "/x", "", "", 8082}},
        {"fragment", "http://h/p?q=1#top", U{"http", "h", "/p", "q=1", "top", std::nullopt}},
        {"other scheme keeps an empty path", "ipc://localhost", U{"ipc", "localhost", "", "", "", std::nullopt}},
        {"no scheme", "localhost:8082/", std::nullopt},
        {"empty scheme", "://h/", std::nullopt},
        {"scheme starting with a digit", "1http://h/", std::nullopt},
        {"no host", "http:///path", std::nullopt},
        {"port only", "http://:8082/", std::nullopt},
        {"port too large", "http://h:65536/", std::nullopt},
        {"port not a number", "http://h:80a/", std::nullopt},
        {"user information", "http://user@h/", std::nullopt},
        {"blank", "http://h/a b", std::nullopt},
        {"unclosed IPv6 literal", "http://[::1/", std::nullopt},
        {"truncated escape in the path", "http://h/a%4", std::nullopt},
        {"host outside its grammar", "http://h<x>/", std::nullopt},
        {"no authority", "http:h/", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Row& r : rows) {
        const auto u = wshell::parse_url(r.text);
        ASSERT_EQ(u.has_value(), r.expected.has_value()) << r.name;
        if (!u) continue;
        EXPECT_EQ(u->scheme, r.expected->scheme) << r.name;
        EXPECT_EQ(u->host, r.expected->host) << r.name;
        // The comparison is between optionals, so an absent port and port 0 would count as
        // different.
        EXPECT_EQ(u->port, r.expected->port) << r.name;
        EXPECT_EQ(u->path, r.expected->path) << r.name;
        EXPECT_EQ(u->query, r.expected->query) << r.name;
        EXPECT_EQ(u->fragment, r.expected->fragment) << r.name;
        EXPECT_EQ(u->to_string(), r.written ? r.written : r.text) << r.name;
    }
}

// --- the generator, run on copies of the real configuration folder.

struct Outcome {
    // Stays -1 when the command could not be started or did not exit normally, a value no real
    // exit status can take.
    int status = -1;
    std::string output;  // standard error and output together
};

// Runs a command line through the shell and collects what it prints. The caller must quote the
// arguments, as the text is handed over as it stands.
Outcome run(const std::string& command) {
    Outcome r;
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    // The pipe is read to its end before pclose waits for the child; waiting first could hang once
    // the child had filled the pipe.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.output.append(buf, n);
    const int st = ::pclose(p);
    // The exit code is only meaningful after a normal exit, so a child ended by a signal is
    // reported as -1.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// Wraps a text in single quotes for the shell. A single quote inside closes the quoted part, adds
// an escaped quote and opens a new part, so a'b becomes 'a'\''b'.
std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Gives each test its own folder with a copy of the configuration, where faults can be planted.
class Generator : public ::testing::Test {
protected:
    void SetUp() override {
        // The process number keeps test processes that run at the same time out of each other's
        // folder.
        dir_ = fs::temp_directory_path() / ("vlt-gen-config-" + std::to_string(::getpid()));
        // Clears whatever an earlier run or an earlier call left, generated source included. This
        // is what lets a test call SetUp again to start afresh.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::copy(VLT_CONFIG_DIR, dir_ / "config", fs::copy_options::recursive);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Loads one file of the copy, lets the caller change the parsed JSON and writes it back. The
    // path is relative to the copied folder, such as "permissions/log.json".
    void edit(const std::string& file, const std::function<void(json&)>& change) {
        const fs::path path = dir_ / "config" / file;
        std::ifstream in(path);
        json j = json::parse(in);
        in.close();
        change(j);
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the generator then reads a complete file.
        std::ofstream(path) << j.dump(2);
    }
    // The paths are quoted, but extra is appended as it is, so it must already be fit for the
    // shell.
    Outcome generate(const std::string& extra = "") {
        return run(quote(VLT_PYTHON) + " " + quote(VLT_GEN_CONFIG) + " --config " + quote((dir_ / "config").string()) +
                   " --output " + quote((dir_ / "out.cpp").string()) + " " + extra);
    }
    // Returns an empty text when the file does not exist, so a search for expected content then
    // fails instead of crashing.
    std::string output_file() {
        std::stringstream s;
        s << std::ifstream(dir_ / "out.cpp").rdbuf();
        return s.str();
    }

    fs::path dir_;
};

// Each row plants one fault and expects exit status 1, a message naming the faulty place, and no
// generated source.
TEST_F(Generator, RefusesFaultyConfiguration) {
    struct Row {
        const char* name;
        const char* file;
        std::function<void(json&)> change;
        // Only a part of the output has to match, so the generator may print more around it.
        const char* message;
    };
    const std::vector<Row> rows = {
        {"misspelt window setting", "app.json", [](json& j) { j["app"]["windows"][0]["titel"] = "x"; },
         "config.app.windows[0].titel: unknown setting"},
        {"text where a number belongs", "app.json", [](json& j) { j["app"]["windows"][0]["width"] = "800"; },
         "config.app.windows[0].width: expected a number"},
        {"null for a required text", "app.json", [](json& j) { j["identifier"] = nullptr; },
         "config.identifier: expected a text"},
        {"unknown top-level block", "app.json", [](json& j) { j["bundel"] = json::object(); },
         "config.bundel: unknown setting"},
        {"updater with a third member", "app.json", [](json& j) { j["services"]["updater"]["extra"] = 1; },
         "services.updater: expected exactly the members endpoints and pubkey"},
        {"grant naming an unknown permission", "capabilities/main.json",
         [](json& j) { j["permissions"].push_back("window:allow-fly"); }, "unknown permission window:allow-fly"},
        {"grant with path patterns", "capabilities/main.json",
         [](json& j) { j["permissions"].push_back("fs:scope-home"); }, "scoped grants are not supported"},
        {"grant for no window", "capabilities/main.json", [](json& j) { j["windows"] = json::array(); },
         "a grant names no window and no web view"},
        {"default set naming an unknown operation", "permissions/log.json",
         [](json& j) { j["default"]["allow"].push_back("shout"); }, "default: unknown operation shout"},
        {"operation not in snake_case", "permissions/log.json",
         [](json& j) { j["operations"].push_back("logMore"); }, "operation name 'logMore' is not snake_case"},
        {"umbrella including an unknown set", "permissions/core.json",
         [](json& j) { j["default"]["includes"].push_back("clock:default"); }, "includes unknown permission clock:default"},
    };
    for (const Row& r : rows) {
        // Starts every row from a fresh copy; otherwise the faults of earlier rows would add up
        // and the wrong one might be reported.
        SetUp();
        edit(r.file, r.change);
        const Outcome out = generate();
        EXPECT_EQ(out.status, 1) << r.name << ": " << out.output;
        // The status alone proves little, since an uncaught Python exception also exits with 1.
        // The message shows that the planted fault was the one found.
        EXPECT_NE(out.output.find(r.message), std::string::npos) << r.name << ": " << out.output;
        EXPECT_FALSE(fs::exists(dir_ / "out.cpp")) << r.name;
    }
}

// Generates twice into the same output file, first without and then with the option, so the second
// result must have replaced the first.
TEST_F(Generator, ReleaseEndpointReplacesTheConfiguredAddress) {
    const Outcome configured = generate();
    ASSERT_EQ(configured.status, 0) << configured.output;
    EXPECT_NE(output_file().find("https://veltrisca.io/install/latest.json"), std::string::npos);

    const Outcome loopback = generate("--release-endpoint=http://127.0.0.1:9/install/latest.json");
    ASSERT_EQ(loopback.status, 0) << loopback.output;
    const std::string text = output_file();
    // The address list is JSON inside a C++ string literal, so its quotes appear with backslashes
    // in the generated source. The brackets on both sides show that it is the only entry.
    EXPECT_NE(text.find(R"([\"http://127.0.0.1:9/install/latest.json\"])"), std::string::npos);
    EXPECT_EQ(text.find("https://veltrisca.io/install/latest.json"), std::string::npos);
}

}  // namespace
