// The updater against a local HTTPS server on 127.0.0.1: what a check
// answers, and what a download and installation do to the executable, bad
// servers, bad packages and bad folders included.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "fake_app.h"
#include "updater_test_support.h"
#include "wshell/services/resources/resources.h"
#include "wshell/services/updater/updater.h"

namespace {

using namespace wshell::services::updater;
using namespace updater_test;

// update_server.py in a child process, on a port of its own choosing.
class Server {
public:
    // Starts the server and waits until it reports its port on standard output, so a URL can be
    // used as soon as the constructor returns. When the pipe or the start fails, port_ stays 0;
    // SetUpTestSuite checks for that, since the constructor itself reports nothing.
    Server(const fs::path& root, const std::string& cert_name, const fs::path& log) {
        int out[2];
        if (::pipe(out) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            // These strings are kept in named variables so that the c_str() pointers stay valid
            // until execl replaces the process. If execl fails, _exit ends the child at once and
            // keeps it from running on as a second copy of the test program.
            const std::string cert = (kMaterial / (cert_name + ".pem")).string();
            const std::string key = (kMaterial / (cert_name + ".key")).string();
            const std::string root_s = root.string(), log_s = log.string();
            ::execl(VLT_PYTHON, VLT_PYTHON, VLT_UPDATE_SERVER, "--root", root_s.c_str(), "--cert", cert.c_str(), "--key",
                    key.c_str(), "--log", log_s.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        // The parent has closed its own write end by now. A child that dies without printing
        // therefore gives end of file here instead of leaving fgets waiting for ever.
        FILE* in = ::fdopen(out[0], "r");
        char line[64] = "";
        // One line such as "port 40123" is expected. Any other text leaves port_ at 0, the mark of
        // a failed start.
        if (in && std::fgets(line, sizeof line, in)) std::sscanf(line, "port %d", &port_);
        if (in) std::fclose(in);
    }
    // The guard matters: pid_ is -1 when no child was started, and kill with -1 would signal every
    // process that the user may signal. The waitpid reaps the killed child so that no zombie stays
    // behind.
    ~Server() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // `path` brings its own leading slash. An empty path gives the bare origin, which
    // ExactlyTheConfiguredAddressIsAsked uses to measure how much to cut from an address.
    std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }
    int port() const { return port_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

class Updates : public ::testing::Test {
protected:
    // Runs once for the whole suite, because starting two servers and signing files is too slow to
    // repeat for each test. The order counts: the folder comes before the servers that are given
    // it as root, and each file is written before it is signed. Files added later, as publish
    // does, are served too.
    static void SetUpTestSuite() {
        scratch = new TempDir("vlt-upd");
        www = scratch->path() / "www";
        fs::create_directories(www);
        requests = scratch->path() / "requests.log";
        server = new Server(www, "server", requests);
        // Serves the same folder as the first server but with another certificate, so a failure
        // against it comes from the certificate and not from the content. Its separate log keeps
        // `requests` to what the first server was asked.
        stranger = new Server(www, "stranger", scratch->path() / "stranger.log");
        ASSERT_NE(server->port(), 0) << "the test server did not start";
        ASSERT_NE(stranger->port(), 0) << "the second test server did not start";

        // The 300000 filler bytes make the package larger than the 1000-byte limit in
        // BadPackagesLeaveTheExecutableAsItWas and than the 64 KiB file system in
        // AFullDiskIsAnErrorAndNothingIsReplaced.
        new_program = "#!/bin/sh\necho new program\n" + std::string(300000, '#') + "\n";
        write_file(www / "veltrisca-10.0.5", new_program);
        signature = sign(www / "veltrisca-10.0.5", "key");
        legacy_signature = sign(www / "veltrisca-10.0.5", "key", true);
        other_signature = sign(www / "veltrisca-10.0.5", "other");
        write_file(www / "empty", "");
        // A proper signature over an empty file. With it, the empty package can only be refused
        // for being empty and not for a signature that does not match.
        empty_signature = sign(www / "empty", "key");
        write_file(www / "page.html", "<!doctype html><title>Hello</title>");
        // The length is given because the text ends in two zero bytes, which a plain C string
        // would lose.
        write_file(www / "garbage", std::string("\x89PNG\r\n\x1a\n\0\0", 10));
        // sign answers an empty string when the tool fails. Without this stop, the tests that
        // expect a refusal would go on with no signature at all.
        ASSERT_FALSE(signature.empty() || legacy_signature.empty() || other_signature.empty() || empty_signature.empty());
    }
    // The servers go first, since they read from and log into the folder that `scratch` removes.
    static void TearDownTestSuite() {
        delete stranger;
        delete server;
        delete scratch;
    }

    // Gives a fresh folder with the old program in it. Besides the call that gtest makes before
    // each test, the tests that loop over rows call it by hand, so that one row's installation or
    // leftovers cannot affect the next.
    void SetUp() override {
        folder = scratch->path() / ("app-" + std::to_string(++counter));
        fs::create_directories(folder);
        executable = folder / "veltrisca";
        write_file(executable, old_program);
        // An unusual mode on purpose: a new file would hardly get 0751 by default, so finding it
        // after an installation shows that the mode was carried over.
        fs::permissions(executable, static_cast<fs::perms>(0751));
        settings = *settings_for(server->url("/install/latest.json"));
    }

    // Goes through settings_from, the route from configuration text to settings, with 10.0.4 as
    // the running version and the tests' own authority as the accepted one. Answers the failure to
    // the caller instead of asserting, so callers that dereference the result at once rely on a
    // good configuration.
    wshell::Result<Settings> settings_for(const std::string& endpoint) {
        wshell::Config config;
        config.plugins.emplace_back("updater", nlohmann::json{{"endpoints", {endpoint}}, {"pubkey", configured_key()}}.dump());
        config.build.update_ca_file = (kMaterial / "ca.pem").string();
        wshell::PackageInfo package;
        package.version = *wshell::parse_semver("10.0.4");
        auto s = settings_from(config, package, executable.string());
        if (s) {
            // Short limits keep the rows with silent or slow servers to a few seconds. The
            // manifest has a limit on its total time, while the package has one on how long it may
            // stall, as a large download may rightly take long.
            s->manifest.total_timeout = std::chrono::milliseconds(3000);
            s->package.stall_time = std::chrono::seconds(2);
        }
        return s;
    }

    // The configuration holds the whole public key file, comment line included, as one Base64 text
    // without padding.
    static std::string configured_key() {
        const std::string text = read_file(kMaterial / "key.pub");
        // sodium_base64_ENCODED_LEN counts the terminating zero, so the buffer is longer than the
        // text. The substr at the end cuts the result at the first zero byte.
        std::string b64(sodium_base64_ENCODED_LEN(text.size(), sodium_base64_VARIANT_ORIGINAL_NO_PADDING), '\0');
        sodium_bin2base64(b64.data(), b64.size(), reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                          sodium_base64_VARIANT_ORIGINAL_NO_PADDING);
        return b64.substr(0, b64.find('\0'));
    }

    // Builds a complete manifest with one platform entry. Nothing is checked here, so the tests
    // can pass versions, addresses and signatures that the parser must refuse.
    static std::string manifest(const std::string& version, const std::string& url, const std::string& sig) {
        return nlohmann::json{{"version", version},
                              {"notes", "Des corrections"},
                              {"pub_date", "2026-12-20T10:00:00Z"},
                              {"platforms", {{"linux-x86_64", {{"url", url}, {"signature", sig}}}}}}
            .dump();
    }

    // Publishes a manifest under a name of its own; answers its address.
    std::string publish(const std::string& text) {
        // The counter is shared with SetUp's folder names and never goes back, so an address is
        // not used for two different manifests within a run.
        const std::string name = "m" + std::to_string(++counter) + ".json";
        write_file(www / name, text);
        return server->url("/" + name);
    }

    // Makes a release without asking a server for the manifest, so that a test can pair any
    // package path with any signature. The result is dereferenced unchecked: `sig` must have the
    // form of a signature, though it need not match the package.
    Release release_of(const std::string& path, const std::string& sig, const std::string& version = "10.0.5") {
        auto r = parse_manifest(manifest(version, server->url(path), sig), kPlatform);
        return std::move(*r);
    }

    // Every file of the folder: the executable and anything left beside it.
    std::vector<std::string> folder_files() const {
        std::vector<std::string> names;
        // The order of directory_iterator is unspecified. Callers therefore compare against a list
        // of one name or look at the size alone.
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
        return names;
    }

    // The second check matters as much as the first: a refused or released package must not leave
    // its partly or fully written file in the program's folder.
    void expect_unchanged(const char* name) {
        EXPECT_EQ(read_file(executable), old_program) << name;
        EXPECT_EQ(folder_files(), std::vector<std::string>{"veltrisca"}) << name << ": something was left beside it";
    }

    // Pointers rather than objects, so that the suite's set-up and tear-down decide when the
    // folder and the servers come and go.
    static inline TempDir* scratch;
    static inline Server* server;
    static inline Server* stranger;
    static inline fs::path www, requests;
    static inline std::string new_program, signature, legacy_signature, other_signature, empty_signature;
    static inline int counter = 0;
    const std::string old_program = "#!/bin/sh\necho old program\n";
    fs::path folder, executable;
    Settings settings;
};

// A version is offered only when it ranks above 10.0.4 by semantic version order.
TEST_F(Updates, CheckAnswersNothingOrANewerRelease) {
    const std::string pkg = server->url("/veltrisca-10.0.5");
    struct Row {
        const char* name;
        std::string endpoint;
        const char* offered;  // the version offered; nullptr: no update
    };
    // Build metadata does not count, so 10.0.4+r2 equals 10.0.4. A pre-release ranks below its own
    // release: 10.0.4-rc.1 is older than the running version, while 10.0.5-beta.2 is below 10.0.5
    // but still above 10.0.4. The manifests are published while this table is being built, before
    // the first check.
    const std::vector<Row> rows = {
        {"the same version", publish(manifest("10.0.4", pkg, signature)), nullptr},
        {"the same version, other build", publish(manifest("10.0.4+r2", pkg, signature)), nullptr},
        {"an older version", publish(manifest("9.9.9", pkg, signature)), nullptr},
        {"a pre-release of this version", publish(manifest("10.0.4-rc.1", pkg, signature)), nullptr},
        {"a newer patch", publish(manifest("10.0.5", pkg, signature)), "10.0.5"},
        {"a pre-release of the next", publish(manifest("10.0.5-beta.2", pkg, signature)), "10.0.5-beta.2"},
        {"followed to HTTPS", server->url("/redirect?to=" + publish(manifest("10.1.0", pkg, signature))), "10.1.0"},
        // Not offered, so not looked at: another key's signature.
        {"older and signed by another key", publish(manifest("9.0.0", pkg, other_signature)), nullptr},
    };
    for (const Row& r : rows) {
        auto s = settings_for(r.endpoint);
        ASSERT_TRUE(s) << s.error();
        // Two levels of answer: the outer one tells whether the check worked, the inner one
        // whether there is something to offer. "No update" is a success with an empty inner value.
        const auto got = check(*s);
        ASSERT_TRUE(got) << r.name << ": " << got.error();
        if (!r.offered) {
            EXPECT_FALSE(got->has_value()) << r.name;
        } else {
            ASSERT_TRUE(got->has_value()) << r.name;
            EXPECT_EQ((*got)->version_text, r.offered) << r.name;
        }
    }
}

TEST_F(Updates, TheAnswerCarriesBothVersionsTheDateTheNotesAndTheHandle) {
    const Release r = release_of("/veltrisca-10.0.5", signature);
    // Both sides are parsed before they are compared, so spacing and the order of keys do not
    // matter. The manifest's `notes` arrive as `body`, its `pub_date` as `date`, and the handle 7
    // stays a number.
    EXPECT_EQ(nlohmann::json::parse(offer_json(r, *wshell::parse_semver("10.0.4"), 7)),
              nlohmann::json::parse(R"({"rid": 7, "version": "10.0.5", "currentVersion": "10.0.4",
                                        "date": "2026-12-20T10:00:00Z", "body": "Des corrections"})"));
}

TEST_F(Updates, BadServersAndManifestsAreErrors) {
    const std::string pkg = server->url("/veltrisca-10.0.5");
    // Port 1 stands for a server that is down. The address is kept in a variable because the
    // expected error must name it.
    const std::string closed = "https://127.0.0.1:1/install/latest.json";
    struct Row {
        const char* name;
        std::string endpoint;
        std::string error;  // a part of the error text
        // Drops the tests' authority from the settings, leaving the system's certificate store to
        // judge the server.
        bool system_store = false;
    };
    const std::vector<Row> rows = {
        {"server down", closed, "could not be fetched from " + closed + ": "},
        {"no answer", server->url("/stall/latest.json"), "Operation timed out"},
        {"one byte a second", server->url("/slow/" + publish(manifest("10.0.5", pkg, signature)).substr(server->url("/").size())),
         "Operation timed out"},
        {"not found", server->url("/nothing.json"), "404"},
        {"an HTML page", server->url("/page.html"), "the release manifest is not JSON"},
        {"garbage", server->url("/garbage"), "the release manifest is not JSON"},
        {"an empty body", server->url("/empty"), "the release manifest is not JSON"},
        {"a body without end", server->url("/endless"), "the release manifest is larger than 1048576 bytes"},
        {"a declared huge body", server->url("/declared-huge"), "the release manifest is larger than 1048576 bytes"},
        {"a redirection to plain HTTP", server->url("/redirect?to=http://127.0.0.1:1/latest.json"),
         "an address that is not HTTPS was refused"},
        {"a certificate of another authority", "https://127.0.0.1:" + std::to_string(stranger->port()) + "/" +
                                                   publish(manifest("10.0.5", pkg, signature)).substr(server->url("/").size()),
         "SSL certificate problem"},
        {"the system's store does not know the tests' authority", publish(manifest("10.0.5", pkg, signature)),
         "SSL certificate problem", true},
        {"a missing field", publish(R"({"platforms": {}})"), "the release manifest has no text `version`"},
        {"a version that does not parse", publish(manifest("dix", pkg, signature)),
         "the release manifest gives a version that is not a semantic version: dix"},
        {"no entry for this platform", publish(R"({"version": "10.0.5", "platforms": {"windows-x86_64": {}}})"),
         "the release manifest has no package for linux-x86_64"},
        {"a package address that is not HTTPS", publish(manifest("10.0.5", "http://127.0.0.1/p", signature)),
         "the release manifest gives a package address that is not HTTPS: http://127.0.0.1/p"},
        {"a signature of the wrong form", publish(manifest("10.0.5", pkg, "RWQ")),
         "the update's signature is not a minisign signature"},
        {"a newer version signed by another key", publish(manifest("10.0.5", pkg, other_signature)),
         "the update is signed by another key"},
    };
    for (const Row& r : rows) {
        auto s = settings_for(r.endpoint);
        ASSERT_TRUE(s) << s.error();
        // The manifest of this row is a good one on the good server, so the missing authority
        // alone must make the check fail.
        if (r.system_store) s->manifest.ca_file.reset();
        const auto got = check(*s);
        EXPECT_FALSE(got) << r.name;
        EXPECT_NE(got.error().find(r.error), std::string::npos) << r.name << ": " << got.error();
    }
}

TEST_F(Updates, ExactlyTheConfiguredAddressIsAsked) {
    const std::string endpoint = publish(manifest("10.0.4", server->url("/veltrisca-10.0.5"), signature));
    // Removing the origin leaves a path such as "/m7.json".
    const std::string path = endpoint.substr(server->url("").size());
    ASSERT_TRUE(check(*settings_for(endpoint)));
    const std::string log = read_file(requests);
    // The newline after the path makes the match reach the end of the log line, so a query string
    // added to the configured address would fail the test.
    EXPECT_NE(log.find(path + "\n"), std::string::npos);
}

TEST_F(Updates, AVerifiedPackageReplacesTheExecutableKeepingItsMode) {
    // Both signature forms must lead to the same result. Each pass needs its own SetUp, since the
    // first one has already replaced the executable.
    for (const auto* sig : {&signature, &legacy_signature}) {
        SetUp();
        auto staged = download(settings, release_of("/veltrisca-10.0.5", *sig));
        ASSERT_TRUE(staged) << staged.error();
        // Nothing reaches the executable before the installation.
        EXPECT_EQ(read_file(executable), old_program);
        // The staged package lies beside the executable until this call, which puts it in place.
        ASSERT_TRUE(install(settings, *staged));
        EXPECT_EQ(read_file(executable), new_program);
        // Had the replacement kept the mode of a newly created file, the 0751 from SetUp would be
        // gone.
        EXPECT_EQ(fs::status(executable).permissions(), static_cast<fs::perms>(0751));
        // The staged file must have become the executable and not remain as a second file.
        EXPECT_EQ(folder_files(), std::vector<std::string>{"veltrisca"});
    }
}

// Each kind of failure must end in download, before install is ever called, and clean up after
// itself.
TEST_F(Updates, BadPackagesLeaveTheExecutableAsItWas) {
    struct Row {
        const char* name;
        std::string path;
        std::string sig;
        std::string error;
        // Rows without a value of their own keep the normal limit; two rows lower it so that a
        // small transfer is enough to pass it.
        std::uint64_t limit = kPackageLimit;
    };
    // Each row is meant to fail for one reason. The empty file carries its own valid signature,
    // and the row for another file's signature pairs the real package with the signature of the
    // empty one. The endless body has no length to announce in advance, so the limit has to act on
    // the bytes as they arrive.
    const std::vector<Row> rows = {
        {"truncated", "/truncate/veltrisca-10.0.5", signature, "could not be fetched"},
        {"oversized", "/veltrisca-10.0.5", signature, "the update package is larger than 1000 bytes", 1000},
        {"without end", "/endless", signature, "the update package is larger than 100000 bytes", 100000},
        {"empty", "/empty", empty_signature, "the update package is empty"},
        {"another file's signature", "/veltrisca-10.0.5", empty_signature, "does not match the downloaded package"},
        {"the legacy signature of another file", "/page.html", legacy_signature, "does not match the downloaded package"},
        {"signed by another key", "/veltrisca-10.0.5", other_signature, "signed by another key"},
        {"not there", "/nothing", signature, "404"},
        {"stalled", "/stall/veltrisca-10.0.5", signature, "Operation too slow"},
    };
    for (const Row& r : rows) {
        SetUp();
        settings.package.max_bytes = r.limit;
        auto staged = download(settings, release_of(r.path, r.sig));
        EXPECT_FALSE(staged) << r.name;
        EXPECT_NE(staged.error().find(r.error), std::string::npos) << r.name << ": " << staged.error();
        expect_unchanged(r.name);
    }
}

// Runs `body` in a child process (a user or a mount of its own) and answers
// the error text that it reports.
template <class F>
std::string in_child(F body) {
    // The body may change its user or its mounts for good, as that ends with the child. Only the
    // returned text comes back: a gtest expectation that failed in the child would be recorded in
    // the child's memory and lost, so the body has to put what it finds into the text.
    int fds[2];
    if (::pipe(fds) != 0) return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const std::string text = body();
        (void)!::write(fds[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string text;
    char buffer[512];
    // Reads until end of file, which comes once the child has exited, because the parent has
    // closed its own write end. Reading before waitpid also avoids a deadlock with a child that is
    // blocked on a full pipe.
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
    return text;
}

TEST_F(Updates, AFolderThatTheUserMayNotWriteIsRefusedBeforeDownloading) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    // The folder stays root's; the updater runs as nobody, who may read it.
    fs::permissions(folder, static_cast<fs::perms>(0755));
    // mkdtemp creates the scratch folder with mode 0700. Without this change, the other user could
    // not even reach the program's folder, and the test would meet a different refusal from the
    // one it is about.
    fs::permissions(scratch->path(), static_cast<fs::perms>(0755));
    const std::string before = read_file(requests);
    const std::string error = in_child([&] {
        // The group has to change first: once the user is no longer root, setgid would be refused.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) return std::string("could not become nobody");
        // The query string marks this request, so the log can later tell it from the downloads of
        // the same package by other tests.
        auto staged = download(settings, release_of("/veltrisca-10.0.5?unwritable", signature));
        return staged ? std::string("downloaded") : staged.error();
    });
    EXPECT_EQ(error, "the update cannot be written into the program's folder " + folder.string() +
                         ": Permission denied (os error 13)");
    // The missing mark in the log shows that the folder was tried before the server was asked for
    // the package.
    EXPECT_EQ(read_file(requests).find("?unwritable"), std::string::npos) << "the package was requested";
    expect_unchanged("unwritable");
}

TEST_F(Updates, AFullDiskIsAnErrorAndNothingIsReplaced) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small file system";
    const std::string error = in_child([&]() -> std::string {
        // The child gets its own mount table, and MS_PRIVATE with MS_REC keeps the mount below
        // from spreading to the rest of the system. It vanishes with the child, so nothing has to
        // be unmounted.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return "no mount namespace";
        // 64 KiB: the old program fits, the new one does not.
        if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0) return "no tmpfs";
        // The new mount hides the file that SetUp wrote, so the old program is written again
        // inside it.
        write_file(executable, old_program);
        auto staged = download(settings, release_of("/veltrisca-10.0.5", signature));
        std::string out = staged ? "downloaded" : staged.error();
        // Problems are added behind " / ", a separator that the last expectation of this test
        // searches for. The checks have to happen here, since the parent cannot see the child's
        // mount.
        if (read_file(executable) != old_program) out += " / executable changed";
        if (std::distance(fs::directory_iterator(folder), fs::directory_iterator()) != 1) out += " / files left";
        return out;
    });
    // The package has over 300000 bytes and the file system 65536, so writing must fail midway.
    // The system's own error text has to reach the caller.
    EXPECT_NE(error.find("No space left on device (os error 28)"), std::string::npos) << error;
    EXPECT_EQ(error.find(" / "), std::string::npos) << error;
}

// A page's view of the service: its operations called through a fake app.
struct Page {
    struct Answer {
        bool ok;
        std::string text;
    };
    BaseFakeApp app;
    wshell::Service updater, resources = wshell::resources_service();

    // The context is filled before init, so that the updater finds its endpoint, key, authority
    // and version when it starts.
    Page(const std::string& endpoint, const std::string& key, const std::string& executable) {
        app.context_.config.plugins.emplace_back("updater",
                                                 nlohmann::json{{"endpoints", {endpoint}}, {"pubkey", key}}.dump());
        app.context_.config.build.update_ca_file = (kMaterial / "ca.pem").string();
        app.context_.package.version = *wshell::parse_semver("10.0.4");
        updater = updater_service(executable);
        updater.init(app);
    }
    // The responder writes into a local variable by reference, so the operation must answer before
    // it returns. One that does not answer leaves "unanswered", which no test expects. An unknown
    // `op` throws from at().
    Answer call(wshell::Service& service, const std::string& op, const std::string& body) {
        Answer answer{false, "unanswered"};
        wshell::Invoke invoke;
        invoke.name = service.name + ":" + op;
        invoke.body = body;
        invoke.responder = wshell::Responder([&answer](bool ok, std::string text) { answer = {ok, std::move(text)}; });
        service.operations.at(op)(app, invoke);
        return answer;
    }
    // Checks and answers the arguments that name the offered update.
    std::string offered() {
        // Each call makes a new check and so gets a handle of its own. If the check fails, its
        // error text is returned in place of the arguments.
        const Answer a = call(updater, "check", "{}");
        if (!a.ok) return a.text;
        return R"({"rid": )" + nlohmann::json::parse(a.text)["rid"].dump() + "}";
    }
};

// The operations as a page calls them: a handle from the check, refused
// when unknown, spent or released.
TEST_F(Updates, TheOperationsKeepTheOfferUnderItsHandle) {
    Page page(publish(manifest("10.0.5", server->url("/veltrisca-10.0.5"), signature)), configured_key(),
              executable.string());
    const Page::Answer offered = page.call(page.updater, "check", "{}");
    ASSERT_TRUE(offered.ok) << offered.text;
    const auto offer = nlohmann::json::parse(offered.text);
    EXPECT_EQ(offer["version"], "10.0.5");
    EXPECT_EQ(offer["currentVersion"], "10.0.4");
    // The digits as text, used both to build the arguments and to match the error messages that
    // name the handle.
    const std::string rid = offer["rid"].dump();
    const std::string body = R"({"rid": )" + rid + "}";

    struct Row {
        const char* name;
        const char* op;
        std::string body;
        bool ok;
        std::string text;
    };
    // The order of the rows matters, as they share one offer: it is refused for installation while
    // not downloaded, then installed, then refused as spent. The handle "1" in quotes shows that a
    // number in text form is not converted.
    const std::vector<Row> rows = {
        {"no handle", "download_and_install", "{}", false, "invalid argument `rid` for `updater:download_and_install`: expected a resource number"},
        {"a handle that is no number", "download_and_install", R"({"rid": "1"})", false,
         "invalid argument `rid` for `updater:download_and_install`: expected a resource number"},
        {"an unknown handle", "download_and_install", R"({"rid": 999})", false, "no offered update numbered 999"},
        {"install before download", "install", body, false, "this update has not been downloaded"},
        {"the offered update", "download_and_install", body, true, "null"},
        {"once more", "download_and_install", body, false, "this update is already installed"},
        {"its download once more", "download", body, false, "this update is already installed"},
    };
    for (const Row& r : rows) {
        const Page::Answer got = page.call(page.updater, r.op, r.body);
        EXPECT_EQ(got.ok, r.ok) << r.name;
        EXPECT_EQ(got.text, r.text) << r.name;
    }
    EXPECT_EQ(read_file(executable), new_program);

    // An installed update still holds its handle until the page closes it. After that both
    // services no longer know the number, each with its own message.
    EXPECT_TRUE(page.call(page.resources, "close", body).ok);
    EXPECT_EQ(page.call(page.resources, "close", body).text, "no resource numbered " + rid);
    EXPECT_EQ(page.call(page.updater, "download_and_install", body).text, "no offered update numbered " + rid);
}

TEST_F(Updates, ADownloadThenAnInstallAndAReleasedDownloadLeavesNothingBehind) {
    Page page(publish(manifest("10.0.5", server->url("/veltrisca-10.0.5"), signature)), configured_key(),
              executable.string());
    // Two checks of the same release give two separate offers; the second will be downloaded and
    // released, the first installed.
    const std::string first = page.offered(), second = page.offered();
    ASSERT_NE(first, second);
    EXPECT_TRUE(page.call(page.updater, "download", second).ok);
    // The executable and the staged package beside it.
    EXPECT_EQ(folder_files().size(), 2u);
    // Closing the handle must also delete the package that was downloaded under it.
    EXPECT_TRUE(page.call(page.resources, "close", second).ok);
    expect_unchanged("download released");

    // The first offer must still work after the second was released, so the two share no
    // downloaded file.
    EXPECT_TRUE(page.call(page.updater, "download", first).ok);
    // A download alone leaves the program untouched; only the install that follows changes it.
    EXPECT_EQ(read_file(executable), old_program);
    EXPECT_TRUE(page.call(page.updater, "install", first).ok);
    EXPECT_EQ(read_file(executable), new_program);
}

// A bad key does not stop the service from starting; the error comes as the answer to the page's
// call. It concerns the two lines of a key file and not Base64, so this key got through decoding
// and failed as a minisign key.
TEST_F(Updates, AnUnusableKeyIsTheAnswerOfEveryOperation) {
    Page page(server->url("/latest.json"), "AAAA", executable.string());
    EXPECT_EQ(page.call(page.updater, "check", "{}").text,
              "the update key is not a minisign public key (two lines expected)");
}

}  // namespace
