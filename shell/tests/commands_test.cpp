/*
 * Drives vlt::command_handler inside the test process and checks both the answers and what is left
 * on disk. send builds an Invoke whose responder fulfils a promise, and call waits for that
 * promise's future. Without a pool, FakeApp runs spawned tasks on the calling thread, so most
 * tests are sequential; the test with a thousand calls hands in a real TaskPool. Tests that write
 * files do so in a temporary Folder of their own. The program has its own main because the
 * new_instance test starts this same executable again and reads the report that the copy writes.
 */
#include "fake_app.h"
#include "lib/commands.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <nlohmann/json.hpp>
#include <memory>
#include <string>
#include <thread>
#include <typeindex>
#include <vector>

#include "lib/args.h"
#include "lib/opened_files.h"
#include "wshell/runtime.h"
#include "wshell/wshell.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// An application handle with the pending-files record, whose worker pool is
// either a real TaskPool or, without one, the calling thread.
class FakeApp : public BaseFakeApp {
public:
    explicit FakeApp(wshell::TaskPool* pool = nullptr) : pool_(pool) {
        // Member initializers run before this body, so pending already holds its object here. A
        // test that changes pending changes the record the commands find by its type.
        states_[std::type_index(typeid(vlt::PendingFilesLock))] = pending;
    }
    void spawn(std::function<void()> task) override {
        // Counted before the task runs, so the number covers tasks that end in an error too.
        ++spawned;
        if (pool_) {
            pool_->spawn(std::move(task));
        } else {
            task();
        }
    }

    std::shared_ptr<vlt::PendingFilesLock> pending = std::make_shared<vlt::PendingFilesLock>();
    std::atomic<int> spawned{0};

private:
    wshell::TaskPool* pool_;
};

// What the page would receive, in a form that compares with ==. Raw bytes are turned into their
// JSON text, so a binary answer and a JSON answer with the same content differ in as_bytes alone.
struct Answer {
    bool handled = false;
    bool ok = false;
    std::string text;  // a result of raw bytes as its JSON text
    bool as_bytes = false;
    bool operator==(const Answer&) const = default;
};

// Used by the test framework to print a mismatch. as_bytes isn't printed, so two answers that
// differ only there look the same in the output.
std::ostream& operator<<(std::ostream& out, const Answer& a) {
    return out << (a.handled ? "" : "[not handled] ") << (a.ok ? "ok: " : "error: ") << a.text;
}

// How a call's body and answer travel.
struct Form {
    bool raw = false;             // a raw byte body
    bool path_and_bytes = false;  // the binary form of a path and bytes
    bool bytes_answer = false;    // the page takes raw bytes
};

// Sends one call; the future holds its answer.
std::future<Answer> send(wshell::App& app, const std::string& name, std::string body, Form form) {
    // Shared because the responder may be called by a worker after send has returned.
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    wshell::Invoke call;
    call.name = name;
    call.body = std::move(body);
    // The binary form is a raw byte body as well, so a command that doesn't know the form reports
    // a bytes payload instead of trying to read JSON.
    call.raw_bytes = form.raw || form.path_and_bytes;
    call.path_and_bytes = form.path_and_bytes;
    call.bytes_answer = form.bytes_answer;
    // The responder reads this flag when it answers, not when it is made. It therefore has to be
    // cleared before reject below, or an unknown command would count as handled.
    auto handled = std::make_shared<bool>(true);
    call.responder = wshell::Responder(
        [promise, handled](bool ok, std::string text) { promise->set_value({*handled, ok, std::move(text)}); },
        [promise](std::vector<std::uint8_t> bytes) {
            promise->set_value({true, true, vlt::encode_byte_array(bytes), true});
        });
    if (!vlt::command_handler(app, call)) {
        *handled = false;  // the shell answers it, not the handler
        call.responder.reject(wshell::command_not_found(name));
    }
    return future;
}

std::future<Answer> send(wshell::App& app, const std::string& name, std::string body, bool raw = false) {
    // Sets the first member of Form by position, so raw must stay first there. Calls with three
    // arguments come here, because the overload taking a Form has no default for it.
    return send(app, name, std::move(body), Form{raw});
}

Answer call(wshell::App& app, const std::string& name, std::string body, Form form) {
    auto future = send(app, name, std::move(body), form);
    // A lost answer becomes a failed comparison with the text "no answer" instead of a test that
    // hangs.
    if (future.wait_for(30s) != std::future_status::ready) return {true, false, "no answer"};
    return future.get();
}

Answer call(wshell::App& app, const std::string& name, std::string body, bool raw = false) {
    return call(app, name, std::move(body), Form{raw});
}

Answer ok(std::string json) { return {true, true, std::move(json)}; }
Answer error(std::string text) { return {true, false, std::move(text)}; }

// A missing file reads as an empty text, just like an empty one. Where the difference matters, the
// tests also ask fs::exists.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class Folder {
public:
    Folder() {
        // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to
        // a literal.
        char name[] = "/tmp/vlt-cmds-XXXXXX";
        path_ = ::mkdtemp(name);
    }
    ~Folder() {
        // With an error code, remove_all reports a failure through it instead of throwing a
        // filesystem error out of the destructor.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    // The slash is added even for an empty name, so dir / "" names the folder itself. The tests
    // use that where a folder stands in for a file.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string json_string(const std::string& s) { return nlohmann::json(s).dump(); }

struct DispatchRow {
    const char* name;
    std::string command, body;
    Answer answer;
    bool raw = false;
};

TEST(Commands, DispatchAndArguments) {
    FakeApp app;
    const std::vector<DispatchRow> rows = {
        {"platform", "get_platform", "{}", ok("\"linux\"")},
        {"platform ignores unused members", "get_platform", R"({"path":1,"x":[true]})", ok("\"linux\"")},
        {"platform decodes nothing", "get_platform", "not JSON", ok("\"linux\"")},
        {"name with a capital", "Read_figure", "{}", {false, false, "Command Read_figure not found"}},
        {"name with a trailing blank", "read_figure ", "{}", {false, false, "Command read_figure  not found"}},
        {"empty name", "", "{}", {false, false, "Command  not found"}},
        {"service-like name", "fs:read", "{}", {false, false, "Command fs:read not found"}},
        {"read without arguments", "read_figure", "{}",
         error("invalid args `path` for command `read_figure`: command read_figure missing required key path")},
        {"save reports path first", "save_figure", "{}",
         error("invalid args `path` for command `save_figure`: command save_figure missing required key path")},
        {"save without bytes", "save_figure", R"({"path":"/nowhere/x"})",
         error("invalid args `bytes` for command `save_figure`: command save_figure missing required key bytes")},
        {"bytes out of range", "save_figure", R"({"path":"/nowhere/x","bytes":[1,256]})",
         error("invalid args `bytes` for command `save_figure`: invalid value: integer `256`, expected u8")},
        {"size of a map", "file_size", R"({"path":{}})",
         error("invalid args `path` for command `file_size`: invalid type: map, expected a string")},
        {"text without content", "save_text_file", R"({"path":"/nowhere/x"})",
         error("invalid args `content` for command `save_text_file`: command save_text_file missing required key "
               "content")},
        {"base64 of the wrong type", "save_binary_base64", R"({"path":"/nowhere/x","dataBase64":5})",
         error("invalid args `dataBase64` for command `save_binary_base64`: invalid type: integer `5`, expected a "
               "string")},
        {"log of a number", "shell_log", R"({"message":5})",
         error("invalid args `message` for command `shell_log`: invalid type: integer `5`, expected a string")},
        {"log of a text", "shell_log", R"({"message":"debug line"})", ok("null")},
        {"raw byte body", "read_figure", "\x01\x02",
         error("invalid args `path` for command `read_figure`: command read_figure expected a value for key path but "
               "the IPC call used a bytes payload"),
         true},
        {"file name", "file_name", R"({"path":"/home/u/square.vtj"})", ok("\"square.vtj\"")},
        {"file name of nothing", "file_name", R"({"path":""})", ok("\"\"")},
        {"file name of a root", "file_name", R"({"path":"/"})", ok("\"/\"")},
        {"file name not UTF-8", "file_name", R"({"path":"file:///a%FF"})", ok("\"a\xEF\xBF\xBD\"")},
        {"content URL name", "file_name", R"({"path":"content://provider/document/primary%3Afigs%2Fa.vtj"})",
         ok("\"primary%3Afigs%2Fa.vtj\"")},
        {"size of a missing file", "file_size", R"({"path":"/nowhere/x"})",
         error("No such file or directory (os error 2)")},
        {"read a content URL", "read_figure", R"({"path":"content://provider/document/primary%3Aa.vtj"})",
         error("cannot use a URL to load files on desktop and iOS")},
        {"read another host", "read_figure", R"({"path":"file://server/share/a.vtj"})", error("invalid file URL")},
    };
    for (const auto& r : rows) EXPECT_EQ(call(app, r.command, r.body, r.raw), r.answer) << r.name;
}

TEST(Commands, OnlyTheFileCommandsGoToTheWorkers) {
    FakeApp app;
    // The body carries a message because shell_log requires one. "nothing" is no command, so send
    // rejects it itself.
    for (const char* name : {"get_platform", "shell_log", "get_pending_files", "nothing"}) {
        call(app, name, R"({"message":""})");
    }
    EXPECT_EQ(app.spawned, 0);
    for (const char* name :
         {"read_figure", "save_figure", "save_text_file", "save_binary_base64", "file_name", "file_size"}) {
        // The arguments are missing, so these calls end in errors, yet each must still add one to
        // the count.
        call(app, name, "{}");
    }
    EXPECT_EQ(app.spawned, 6);
}

TEST(Commands, PendingFilesAreTakenOnce) {
    FakeApp app;
    // Filled directly, as the commands would find it after files were opened before the page
    // asked.
    app.pending->pending.files = {"/home/u/a.vtj", "/home/u/b.vtc"};
    EXPECT_EQ(call(app, "get_pending_files", "{}"), ok(R"(["/home/u/a.vtj","/home/u/b.vtc"])"));
    // The first call does two things: it hands over the list, leaving it empty, and marks the page
    // as listening.
    EXPECT_TRUE(app.pending->pending.frontend_listening);
    EXPECT_EQ(call(app, "get_pending_files", "{}"), ok("[]"));
}

TEST(Commands, FileCommandsReadAndWrite) {
    FakeApp app;
    Folder dir;
    const std::string path = dir / "figure.vtj";
    const std::string p = json_string(path);

    // The saves in this test go to one file and get shorter: three bytes, then two, one and none.
    // A save that didn't cut the old content off would leave a visible tail.
    EXPECT_EQ(call(app, "save_figure", R"({"path":)" + p + R"(,"bytes":[0,1,255]})"), ok("null"));
    EXPECT_EQ(call(app, "read_figure", R"({"path":)" + p + "}"), ok("[0,1,255]"));
    EXPECT_EQ(call(app, "file_size", R"({"path":)" + p + "}"), ok("3"));

    EXPECT_EQ(call(app, "save_text_file", R"({"path":)" + p + R"(,"content":"é"})"), ok("null"));
    // "é" is one character but two bytes in UTF-8.
    EXPECT_EQ(slurp(path), "\xC3\xA9");
    EXPECT_EQ(call(app, "save_binary_base64", R"({"path":)" + p + R"(,"dataBase64":"QQ=="})"), ok("null"));
    EXPECT_EQ(slurp(path), "A");
    EXPECT_EQ(call(app, "read_figure", R"({"path":"file://)" + path + R"("})"), ok("[65]"));

    // A failing decode leaves the file as it was and makes no missing one.
    const std::string missing = json_string(dir / "missing.vtj");
    const std::vector<std::pair<std::string, std::string>> bad_base64 = {
        {"QQ", "Invalid padding"},
        {"QR==", "Invalid last symbol 82, offset 1."},
        {"Q", "Invalid input length: 1"},
        {"QQ==QQ==", "Invalid symbol 61, offset 2."},
    };
    for (const auto& [text, answer] : bad_base64) {
        // Each bad text is tried on a file that exists and on one that doesn't, so both
        // overwriting and creating would show up in the checks below.
        for (const auto& target : {p, missing})
            EXPECT_EQ(call(app, "save_binary_base64", R"({"path":)" + target + R"(,"dataBase64":")" + text + "\"}"),
                      error(answer))
                << text;
    }
    EXPECT_EQ(call(app, "save_figure", R"({"path":)" + missing + R"(,"bytes":[1,"x"]})"),
              error("invalid args `bytes` for command `save_figure`: invalid type: string \"x\", expected u8"));
    // Still the "A" from the last good save, after four failed decodes and one bad byte list.
    EXPECT_EQ(slurp(path), "A");
    EXPECT_FALSE(fs::exists(dir / "missing.vtj"));

    // Empty base64 text is valid and stands for no bytes, so this save succeeds and empties the
    // file.
    EXPECT_EQ(call(app, "save_binary_base64", R"({"path":)" + p + R"(,"dataBase64":""})"), ok("null"));
    EXPECT_EQ(call(app, "read_figure", R"({"path":)" + p + "}"), ok("[]"));
    EXPECT_EQ(call(app, "read_figure", R"({"path":)" + json_string(dir / "") + "}"),
              error("Is a directory (os error 21)"));
}

// The body of the binary form of a path and bytes, as the page makes it.
std::string path_and_bytes_body(const std::string& path, const std::string& bytes) {
    // The head is two 32-bit lengths, lowest byte first, path before bytes. A path of 10 bytes
    // with 2 bytes of data gives 0A 00 00 00 02 00 00 00, then the path and the data, 20 bytes in
    // all.
    std::string body;
    for (std::size_t n : {path.size(), bytes.size()})
        for (int shift = 0; shift < 32; shift += 8) body += static_cast<char>((n >> shift) & 0xFF);
    return body + path + bytes;
}

std::string json_bytes(const std::string& bytes) {
    // Read as unsigned, so the byte 0x80 is written as 128 and not as a negative number.
    return vlt::encode_byte_array({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

// Byte arrays as binary: the same answers and the same files as with JSON,
// every error text included.
TEST(Commands, BinaryFormsAnswerAsJsonDoes) {
    FakeApp app;
    Folder dir;
    const std::string figure = dir / "figure.vtj", empty = dir / "empty.vtj";
    {
        // The length is given because the content starts with a NUL. The temporary stream closes
        // at the end of the statement, so the file is complete before the first call.
        std::ofstream(figure, std::ios::binary) << std::string("\x00\x01\x7F\x80\xFF", 5);
        std::ofstream(empty, std::ios::binary);
    }
    struct ReadRow {
        const char* name;
        std::string path;
    };
    const ReadRow reads[] = {
        {"a figure", figure},
        {"an empty file", empty},
        {"a file URL", "file://" + figure},
        {"a missing file", dir / "missing.vtj"},
        {"a folder", dir / ""},
        {"a content URL", "content://provider/document/primary%3Aa.vtj"},
        {"another host", "file://server/share/a.vtj"},
        {"a NUL inside the path", figure + std::string(1, '\0') + ".vtj"},
    };
    for (const ReadRow& r : reads) {
        const std::string body = R"({"path":)" + json_string(r.path) + "}";
        // The JSON answer is the reference: the loop has no expected texts of its own and only
        // demands that both forms agree.
        const Answer as_json = call(app, "read_figure", body);
        Answer as_bytes = call(app, "read_figure", body, Form{.bytes_answer = true});
        EXPECT_EQ(as_bytes.as_bytes, as_json.ok) << r.name;  // only a result goes as bytes
        // Checked just above, then cleared so that the comparison covers the remaining members.
        as_bytes.as_bytes = false;
        EXPECT_EQ(as_bytes, as_json) << r.name;
    }
    // The loop would also pass if both forms failed alike, so one result is pinned to its actual
    // bytes.
    EXPECT_EQ(call(app, "read_figure", R"({"path":)" + json_string(figure) + "}", Form{.bytes_answer = true}),
              (Answer{true, true, "[0,1,127,128,255]", true}));

    struct SaveRow {
        const char* name;
        std::string path, bytes;
    };
    const SaveRow saves[] = {
        {"every byte value", "all.bin", [] {
             std::string all;
             for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
             return all;
         }()},
        {"no bytes", "none.bin", ""},
        {"a name beyond ASCII", "carré ✓.vtj", "\x01"},
        {"a missing folder", "missing/a.vtj", "\x01"},
        {"a folder as the target", "", "\x01"},
        {"a NUL inside the path", std::string("nul\0.vtj", 8), "\x01"},
    };
    for (const SaveRow& r : saves) {
        // The prefixes give each form its own file, so one save can't hide that the other wrote
        // nothing. For the row with the NUL, fs::exists looks at the name up to the NUL, which is
        // the file a shortened path would have made.
        const std::string json_target = dir / ("json-" + r.path), binary_target = dir / ("binary-" + r.path);
        // An empty path in the row stands for the folder itself as the target, not for a file
        // named by the bare prefix.
        const Answer as_json = call(app, "save_figure",
                                    R"({"path":)" + json_string(r.path.empty() ? dir / "" : json_target) +
                                        R"(,"bytes":)" + json_bytes(r.bytes) + "}");
        const Answer as_binary = call(app, "save_figure",
                                      path_and_bytes_body(r.path.empty() ? dir / "" : binary_target, r.bytes),
                                      Form{.path_and_bytes = true});
        EXPECT_EQ(as_binary, as_json) << r.name;
        EXPECT_EQ(fs::exists(binary_target), fs::exists(json_target)) << r.name;
        if (as_json.ok) {
            EXPECT_EQ(slurp(binary_target), r.bytes) << r.name;
        }
    }
}

// A body in the binary form that the page never makes is refused and
// writes nothing; another command takes it as the raw byte body it is.
TEST(Commands, MalformedBinaryFormsWriteNothing) {
    FakeApp app;
    Folder dir;
    const std::string target = dir / "a.vtj";
    // The rows are mostly this valid body with one thing spoiled, such as 7 bytes of the 8-byte
    // head, or one byte more or less than the lengths announce.
    const std::string good = path_and_bytes_body(target, "\x01\x02");
    const std::string malformed = "invalid args for command `save_figure`: malformed binary form";
    struct Row {
        const char* name;
        std::string body;
    };
    const Row rows[] = {
        {"empty", ""},
        {"shorter than its head", good.substr(0, 7)},
        {"one byte missing", good.substr(0, good.size() - 1)},
        {"one byte too many", good + "x"},
        {"a path that is not UTF-8", path_and_bytes_body(target + "\xFF", "\x01")},
        {"lengths beyond the body", std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8) + target},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(call(app, "save_figure", r.body, Form{.path_and_bytes = true}), error(malformed)) << r.name;
        EXPECT_FALSE(fs::exists(target)) << r.name;
    }
    EXPECT_EQ(call(app, "save_text_file", good, Form{.path_and_bytes = true}),
              error("invalid args `path` for command `save_text_file`: command save_text_file expected a value for "
                    "key path but the IPC call used a bytes payload"));
    EXPECT_FALSE(fs::exists(target));
    // The valid save comes last because it creates the target, and the checks before it need the
    // target to be absent.
    EXPECT_EQ(call(app, "save_figure", good, Form{.path_and_bytes = true}), ok("null"));
    EXPECT_EQ(slurp(target), "\x01\x02");
}

// The page's "\u0000" decodes to a NUL inside the path text; the system
// would read the path only up to it.
TEST(Commands, PathWithNulIsRefusedByEveryFileCommand) {
    FakeApp app;
    Folder dir;
    const std::string kept = dir / "kept.vtj";
    std::ofstream(kept) << "kept";
    // A raw string, so these are six characters of JSON text that become a NUL only when the body
    // is decoded.
    const std::string nul = R"(\u0000)";
    // Left without its closing brace, so that each row can add the members its command needs.
    const std::string existing = R"({"path":")" + kept + nul + R"(.txt")";
    const std::string fresh = R"({"path":")" + (dir / "nul") + nul + R"(.txt")";
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"read_figure", existing + "}"},
        {"file_size", existing + "}"},
        {"save_figure", existing + R"(,"bytes":[1]})"},
        {"save_figure", fresh + R"(,"bytes":[1]})"},
        {"save_text_file", existing + R"(,"content":"x"})"},
        {"save_text_file", fresh + R"(,"content":"x"})"},
        {"save_binary_base64", existing + R"(,"dataBase64":"QQ=="})"},
        {"save_binary_base64", fresh + R"(,"dataBase64":"QQ=="})"},
    };
    for (const auto& [name, body] : rows)
        EXPECT_EQ(call(app, name, body), error("Invalid argument (os error 22)")) << name << " " << body;
    // A path cut at the NUL would name exactly this file, or "nul" for the fresh path, so a change
    // to either would show it.
    EXPECT_EQ(slurp(kept), "kept");
    EXPECT_FALSE(fs::exists(dir / "nul"));
}

TEST(Commands, ThousandFileCommandsInFlight) {
    wshell::TaskPool pool(8);
    FakeApp app(&pool);
    Folder dir;
    // Makes content that depends on the seed: seed 0 starts 0, 7, 14 and seed 1 starts 31, 38, 45.
    // Values wrap at 256, so seeds 256 apart repeat the bytes, but the sizes used with them
    // differ.
    auto pattern = [](int seed, std::size_t size) {
        std::vector<std::uint8_t> bytes(size);
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed * 31 + i * 7);
        return bytes;
    };
    // Each block is one letter throughout, so a mixture of two saves can't equal either of them.
    const std::vector<std::uint8_t> a(64 * 1024, 'a'), b(64 * 1024, 'b');
    const std::string shared = dir / "shared.vtj";
    // Written before any call is sent, so a read that overtakes every save still finds a complete
    // block.
    std::ofstream(shared, std::ios::binary).write(reinterpret_cast<const char*>(a.data()), a.size());
    for (int i = 0; i < 300; ++i) {
        const auto bytes = pattern(i, 1000 + i * 10);
        std::ofstream(dir / ("r" + std::to_string(i)), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    const std::string a_json = vlt::encode_byte_array(a), b_json = vlt::encode_byte_array(b);

    struct Sent {
        std::future<Answer> answer;
        std::string expect;  // "" for a read of the shared file
    };
    std::vector<Sent> sent;
    for (int i = 0; i < 300; ++i) {
        sent.push_back({send(app, "read_figure", R"({"path":)" + json_string(dir / ("r" + std::to_string(i))) + "}"),
                        vlt::encode_byte_array(pattern(i, 1000 + i * 10))});
        sent.push_back({send(app, "save_figure",
                             R"({"path":)" + json_string(dir / ("w" + std::to_string(i))) + R"(,"bytes":)" +
                                 vlt::encode_byte_array(pattern(1000 + i, 2000 + i)) + "}"),
                        "null"});
        // Even rounds save the block of a's and odd rounds the block of b's, all to the same file,
        // so these saves compete with each other.
        sent.push_back({send(app, "save_figure",
                             R"({"path":)" + json_string(shared) + R"(,"bytes":)" + (i % 2 ? b_json : a_json) + "}"),
                        "null"});
    }
    // Three calls in each of 300 rounds plus these 100 make the thousand. They can run beside
    // saves still under way.
    for (int i = 0; i < 100; ++i)
        sent.push_back({send(app, "read_figure", R"({"path":)" + json_string(shared) + "}"), ""});
    ASSERT_EQ(sent.size(), 1000u);

    for (auto& s : sent) {
        ASSERT_EQ(s.answer.wait_for(60s), std::future_status::ready);
        const Answer answer = s.answer.get();
        ASSERT_TRUE(answer.ok) << answer;
        // Which save a read follows is open, but it must see one of them whole. Saving by emptying
        // the file and then filling it would let a read catch an empty or partial block.
        if (s.expect.empty()) {
            EXPECT_TRUE(answer.text == a_json || answer.text == b_json) << "a read saw a mix of two writers";
        } else {
            EXPECT_EQ(answer.text, s.expect);
        }
    }
    // Each save has answered by now, so these files are final and can be read without waiting.
    for (int i = 0; i < 300; ++i) {
        const auto bytes = pattern(1000 + i, 2000 + i);
        EXPECT_EQ(slurp(dir / ("w" + std::to_string(i))), std::string(bytes.begin(), bytes.end())) << i;
    }
    // The workers run side by side, so either block may be the last one written.
    const std::string final_shared = slurp(shared);
    EXPECT_TRUE(final_shared == std::string(a.begin(), a.end()) || final_shared == std::string(b.begin(), b.end()));
}

// ---- new_instance: this test program is the executable it starts.

constexpr const char* kReportVariable = "VLT_NEW_INSTANCE_REPORT";

// In the started copy: its arguments and open descriptors, written to the report file.
int report_new_instance(int argc, char** argv) {
    // With the three standard descriptors open, the report reads "args=--new-instance", then
    // "fds=0,1,2,".
    std::string report = "args=";
    for (int i = 1; i < argc; ++i) report += std::string(i > 1 ? " " : "") + argv[i];
    report += "\nfds=";
    DIR* d = ::opendir("/proc/self/fd");
    std::vector<int> fds;
    while (dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.') continue;
        const int fd = std::atoi(e->d_name);
        // Reading the folder needs a descriptor, which appears in its own listing and doesn't come
        // from the parent.
        if (fd != ::dirfd(d)) fds.push_back(fd);
    }
    ::closedir(d);
    // readdir promises no order, and the parent compares the list as text.
    std::sort(fds.begin(), fds.end());
    for (int fd : fds) report += std::to_string(fd) + ",";
    // Set by the parent before the start and inherited through the environment.
    const std::string path = std::getenv(kReportVariable);
    std::ofstream(path + ".tmp") << report << "\n";
    // The parent polls for the final name. Writing under another name first and renaming means it
    // can't find a half-written report.
    std::filesystem::rename(path + ".tmp", path);
    return 0;
}

// Looks through /proc for a process with this parent. A child that has ended but isn't reaped
// keeps its entry there and counts as well.
bool has_child_of(pid_t parent) {
    for (auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(e.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // The program name stands in parentheses and may itself hold blanks or parentheses, so the
        // fields are counted from the last one. In "42 (a) b) S 7", what follows it is " S 7":
        // state S, parent 7.
        const auto close = line.rfind(')');
        // A process can vanish between the listing and the read. Its line is then empty and it is
        // passed over.
        if (close == std::string::npos) continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent) return true;
    }
    return false;
}

TEST(Commands, NewInstanceStartsThisProgramAlone) {
    Folder dir;
    const std::string report = dir / "report";
    ::setenv(kReportVariable, report.c_str(), 1);
    // Built from what is open here, since the test may itself run with a standard descriptor
    // closed.
    std::string expected_fds;
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl(fd, F_GETFD) != -1) expected_fds += std::to_string(fd) + ",";
    // A descriptor that would be inherited but for the close-from action.
    const int plain = ::open("/dev/null", O_RDONLY);
    // F_DUPFD gives the lowest free number from 10 up and leaves close-on-exec off, so the
    // descriptor lies clear of the standard three and would survive an exec.
    const int extra = ::fcntl(plain, F_DUPFD, 10);
    ::close(plain);

    vlt::remember_executable_path();
    FakeApp app;
    // The answer doesn't wait for the copy's report, so the test polls for it below.
    EXPECT_EQ(call(app, "new_instance", "{}"), ok("null"));
    ::close(extra);

    // One deadline serves both waits, for the report and for the reaping.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!fs::exists(report) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(fs::exists(report));
    EXPECT_EQ(slurp(report), "args=--new-instance\nfds=" + expected_fds + "\n");
    // The ended child is reaped: no zombie stays.
    while (has_child_of(::getpid()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(has_child_of(::getpid()));
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before the test framework starts. Otherwise the copy would run the whole suite,
    // including the test that starts a copy.
    if (argc == 2 && std::string_view(argv[1]) == "--new-instance") return report_new_instance(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
