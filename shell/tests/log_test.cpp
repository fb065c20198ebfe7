/*
 * Exercises the logger and the code that picks its output, using real files, links, FIFOs and
 * sockets in temporary folders. The logger's configuration is state shared by the whole process. A
 * test that writes installs a config, makes its records and, except where a forked child does the
 * work, goes back to the default config, which is off, before it reads the files. The
 * early-records test needs a logger that has not been configured yet, so in this suite it has to
 * stay ahead of the tests that call configure. The formatting, level and folder rules are checked
 * as tables, and each row's name is printed when it fails.
 */
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lib/log_setup.h"
#include "temp_dir.h"
#include "wshell/system_error.h"
#include "wshell/logging.h"

namespace {

namespace fs = std::filesystem;
namespace lg = wshell::logging;


// Opened as binary so that sizes and line ends are compared byte for byte. A file that is missing
// or empty gives an empty string, not an error, so a test notices it by its line count.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Splits at "\n" and drops it. "a\nb" and "a\nb\n" both give two lines and an empty text gives
// none, so a missing final line end has to be checked on the text itself.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The line without its time stamp, which the format test checks on its own.
std::string unstamped(const std::string& line) {
    // Static, so the pattern is compiled once and not for each of the thousands of lines some
    // tests pass in.
    static const std::regex stamp(R"(^\[\d{4}-\d{2}-\d{2}\]\[\d{2}:\d{2}:\d{2}\])");
    // The stamp is 22 characters: 12 for "[2025-03-07]" and 10 for "[14:05:09]". A line without
    // one comes back with a prefix that no expected text has, so the comparison fails and prints
    // the line.
    return std::regex_search(line, stamp) ? line.substr(22) : "NO STAMP: " + line;
}

// Warn for everything, Debug for two targets and their children. The output is left at its
// default, which is off, so a test that wants records written has to set it.
lg::Config shipped_levels() {
    lg::Config c;
    c.level = lg::Level::Warn;
    c.targets = {{"updater", lg::Level::Debug}, {"webview", lg::Level::Debug}};
    return c;
}

std::chrono::system_clock::time_point utc(int y, unsigned mo, unsigned d, int h, int mi, int s) {
    using namespace std::chrono;
    // sys_days counts days in UTC, so the result does not depend on the time zone of the machine
    // running the test.
    return sys_days(year(y) / month(mo) / day(d)) + hours(h) + minutes(mi) + seconds(s);
}

// The time is an argument of format_line, so whole lines can be compared, stamp included. The rows
// also fix that the stamp is printed in UTC and that escaping differs by field: line breaks and
// backslashes are escaped in both, but "]" becomes "%5D" in the target only, because there it
// would end the field, while the message is the last field and runs to the end of the line.
TEST(Logging, LineFormat) {
    struct Row {
        const char* name;
        std::chrono::system_clock::time_point when;
        std::string target;
        lg::Level level;
        std::string message, line;
    };
    const std::vector<Row> rows = {
        {"the documented shape", utc(2025, 3, 7, 14, 5, 9), "webview::<location>", lg::Level::Info,
         "[updater] aucune mise à jour disponible",
         "[2025-03-07][14:05:09][webview::<location>][INFO] [updater] aucune mise à jour disponible"},
        {"leading zeros everywhere", utc(2001, 1, 2, 3, 4, 5), "updater", lg::Level::Debug, "x",
         "[2001-01-02][03:04:05][updater][DEBUG] x"},
        {"last second of a year", utc(1999, 12, 31, 23, 59, 59), "t", lg::Level::Error, "",
         "[1999-12-31][23:59:59][t][ERROR] "},
        {"warn and trace names", utc(2030, 6, 15, 12, 0, 0), "a::b", lg::Level::Warn, "w",
         "[2030-06-15][12:00:00][a::b][WARN] w"},
        {"trace name", utc(2030, 6, 15, 12, 0, 0), "a", lg::Level::Trace, "t", "[2030-06-15][12:00:00][a][TRACE] t"},
        // Whatever the text holds, a record stays one line and its target one field.
        {"line breaks in the message", utc(2030, 6, 15, 12, 0, 0), "webview", lg::Level::Info,
         "a\n[2030-06-15][12:00:00][updater][ERROR] forged\r\nb",
         "[2030-06-15][12:00:00][webview][INFO] a\\n[2030-06-15][12:00:00][updater][ERROR] forged\\r\\nb"},
        {"a backslash is doubled, so an escape cannot be forged", utc(2030, 6, 15, 12, 0, 0), "t", lg::Level::Info,
         "C:\\dir\\new \\n", "[2030-06-15][12:00:00][t][INFO] C:\\\\dir\\\\new \\\\n"},
        {"a ] in the target", utc(2030, 6, 15, 12, 0, 0), "webview::x.js][ERROR] forged", lg::Level::Info, "m",
         "[2030-06-15][12:00:00][webview::x.js%5D[ERROR%5D forged][INFO] m"},
        {"a ] in the message stays", utc(2030, 6, 15, 12, 0, 0), "t", lg::Level::Info, "[a] b]",
         "[2030-06-15][12:00:00][t][INFO] [a] b]"},
        {"a line break in the target", utc(2030, 6, 15, 12, 0, 0), "webview::a\nb\\", lg::Level::Info, "m",
         "[2030-06-15][12:00:00][webview::a\\nb\\\\][INFO] m"},
    };
    for (const auto& r : rows) EXPECT_EQ(lg::format_line(r.when, r.target, r.level, r.message), r.line) << r.name;
}

// A target is covered by a configured name when it equals that name or continues it with "::". So
// "webview::" and "webview::x" count as "webview", while "webviewer" and "webview:x" fall back to
// the general level, Warn.
TEST(Logging, LevelsPerTarget) {
    struct Row {
        const char* name;
        std::string target;
        lg::Level level;
        bool written;
    };
    const std::vector<Row> rows = {
        {"webview debug", "webview", lg::Level::Debug, true},
        {"webview child info", "webview::vlt://localhost/app.js:3", lg::Level::Info, true},
        {"webview with an empty location", "webview::", lg::Level::Debug, true},
        {"webview trace is never written", "webview", lg::Level::Trace, false},
        {"a longer name is not a child", "webviewer", lg::Level::Info, false},
        {"one colon is not a child", "webview:x", lg::Level::Info, false},
        {"updater debug", "updater", lg::Level::Debug, true},
        {"updater child", "updater::http", lg::Level::Debug, true},
        {"other target: warn passes", "asset", lg::Level::Warn, true},
        {"other target: error passes", "asset", lg::Level::Error, true},
        {"other target: info does not", "asset", lg::Level::Info, false},
        {"a parent of a configured target is not covered", "web", lg::Level::Info, false},
    };
    lg::Config c = shipped_levels();
    // level_for finds the threshold for the target and passes compares the record with it. For
    // "updater::http" the threshold is Debug, so a Debug record is written; for "asset" it is
    // Warn, so an Info record is not.
    for (const auto& r : rows) EXPECT_EQ(lg::passes(r.level, lg::level_for(c, r.target)), r.written) << r.name;

    lg::Config nested;
    nested.level = lg::Level::Warn;
    // Both entries cover "a::b::c". The longer one is the stricter here, so a rule that took the
    // first match or the most talkative level would give Debug and fail.
    nested.targets = {{"a", lg::Level::Debug}, {"a::b", lg::Level::Error}};
    EXPECT_EQ(lg::level_for(nested, "a::b::c"), lg::Level::Error) << "the longest match wins";
    EXPECT_EQ(lg::level_for(nested, "a::c"), lg::Level::Debug);
    // A default Config has the level Off, which even an Error record does not pass. The tests use
    // this when they call configure with {} to stop the log.
    EXPECT_FALSE(lg::passes(lg::Level::Error, lg::level_for(lg::Config{}, "webview"))) << "off writes nothing";
}

// The child of the exit test is a fork made before anything in this process
// configured the logger.
TEST(Logging, RecordsMadeBeforeTheLogIsConfiguredAreWrittenThen) {
    TempDir dir;
    std::string path = dir / "early.log";
    // Runs in the forked process, so its configure call leaves the parent's logger as it was. The
    // folder belongs to the parent, which can therefore read the file once the child has ended.
    auto child = [&path] {
        lg::record(lg::Level::Warn, "vlt::icon", "made while the context is built");
        // The level is not known yet when this record is made. It has to be held and judged by the
        // levels of the later config, where "vlt::icon" falls under the general Warn.
        lg::record(lg::Level::Info, "vlt::icon", "below the level: dropped");
        lg::Config c = shipped_levels();
        c.output = lg::FdOutput{::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600), "\n"};
        lg::configure(std::move(c));
        // EXPECT_EXIT needs the statement to end the process. Returning from the lambda instead
        // would make the test fail.
        std::exit(0);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
    auto lines = lines_of(read_file(path));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(unstamped(lines[0]), "[vlt::icon][WARN] made while the context is built");
}

TEST(Logging, NamedFileAppendsRecordsOfTheirLevel) {
    TempDir dir;
    std::string path = dir / "named.log";
    {
        // The temporary stream is closed at the end of the statement, so the text is on disk
        // before the file is opened again below.
        std::ofstream(path) << "earlier\n";
    }
    lg::Config c = shipped_levels();
    // No O_CREAT, since the file exists by now, and no O_TRUNC, since the earlier line has to
    // survive. O_APPEND puts each write at the end of the file.
    c.output = lg::FdOutput{::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC), "\n"};
    lg::configure(std::move(c));
    lg::record(lg::Level::Info, "asset", "dropped: below warn");
    lg::record(lg::Level::Warn, "asset", "kept");
    lg::record(lg::Level::Debug, "updater", "[updater] kept");
    // A page record without a location goes to the target "webview". With one, as in the next
    // call, the target becomes "webview::app.js:12", which still takes its level from "webview".
    lg::page_record(lg::Level::Info, "from the page", std::nullopt);
    lg::page_record(lg::Level::Debug, "located", "app.js:12");
    lg::page_record(lg::Level::Trace, "never", "app.js:12");
    lg::configure({});
    // Made after the log was switched off. If it were written all the same, the file would have
    // six lines and not five.
    lg::record(lg::Level::Error, "asset", "after off: nothing");

    auto lines = lines_of(read_file(path));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "earlier");
    EXPECT_EQ(unstamped(lines[1]), "[asset][WARN] kept");
    EXPECT_EQ(unstamped(lines[2]), "[updater][DEBUG] [updater] kept");
    EXPECT_EQ(unstamped(lines[3]), "[webview][INFO] from the page");
    EXPECT_EQ(unstamped(lines[4]), "[webview::app.js:12][DEBUG] located");
}

TEST(Logging, RecordsFromManyThreadsStayWhole) {
    TempDir dir;
    std::string path = dir / "threads.log";
    lg::Config c = shipped_levels();
    c.output = lg::FdOutput{::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600), "\n"};
    lg::configure(std::move(c));
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run.
        threads.emplace_back([t] {
            for (int i = 0; i < 500; ++i) lg::page_record(lg::Level::Debug, std::string(100, char('a' + t)), "x");
        });
    }
    for (auto& th : threads) th.join();
    // Comes after the joins, so no thread is still making records when the output is taken away.
    lg::configure({});
    auto lines = lines_of(read_file(path));
    // 8 threads with 500 records each. Fewer lines would mean lost records or two records run
    // together.
    ASSERT_EQ(lines.size(), 4000u);
    // The first letter is captured and has to be repeated 99 times, which makes the 100 equal
    // characters one thread sends. A line mixing the text of two threads has two different letters
    // and does not match.
    static const std::regex whole(R"(^\[webview::x\]\[DEBUG\] ([a-h])\1{99}$)");
    for (const auto& l : lines) ASSERT_TRUE(std::regex_match(unstamped(l), whole)) << l;
}

// 2500 records of 1000 bytes make two full files and a half one. With two files kept, records 1 to
// 1000 are deleted, 1001 to 2000 are in the older file and 2001 to 2500 in the current one.
TEST(Logging, FolderOutputRotatesBeforePassingTheLimit) {
    TempDir dir;
    lg::Config c = shipped_levels();
    // The limit is in bytes for each file, and the 2 counts the current file too: one being
    // written and one older.
    c.output = lg::FolderOutput{dir.str(), "veltrisca", 1'000'000, 2};
    lg::configure(std::move(c));
    // Lines of exactly 1000 bytes: 32 bytes of stamp, target and level, the
    // message, and "\n"; 1000 of them fill a file exactly.
    auto message = [](int i) {
        std::string n = std::to_string(i);
        // The 32 bytes before the message are 22 of stamp, 3 of "[t]", 6 of "[WARN]" and a space;
        // 32 + 967 + 1 is 1000. Padding by the length of the number keeps record 7 as long as
        // record 2500.
        return n + std::string(967 - n.size(), '.');
    };
    for (int i = 1; i <= 2500; ++i) lg::record(lg::Level::Warn, "t", message(i));
    lg::configure({});

    std::map<std::string, std::uintmax_t> files;
    // Takes in every entry of the folder, whatever its name, so a file that rotation failed to
    // remove shows up in the count.
    for (const auto& e : fs::directory_iterator(dir.str())) files[e.path().filename().string()] = e.file_size();
    ASSERT_EQ(files.size(), 2u) << "at most two files";
    ASSERT_TRUE(files.count("veltrisca.log"));
    for (const auto& [name, size] : files) EXPECT_LE(size, 1'000'000u) << name;

    auto current = lines_of(read_file(dir / "veltrisca.log"));
    ASSERT_EQ(current.size(), 500u);
    EXPECT_EQ(unstamped(current.front()), "[t][WARN] " + message(2001));
    // The map holds exactly two names here, so the older file is the one that is not
    // "veltrisca.log". Its exact name is left open.
    auto older_name = files.begin()->first == "veltrisca.log" ? std::next(files.begin())->first : files.begin()->first;
    auto older = lines_of(read_file(dir / older_name));
    ASSERT_EQ(older.size(), 1000u) << "a file is filled up to the limit exactly";
    EXPECT_EQ(unstamped(older.front()), "[t][WARN] " + message(1001));
    EXPECT_EQ(unstamped(older.back()), "[t][WARN] " + message(2000));
}

// Three records need three files: the long one does not fit behind "before", and "after" does not
// fit behind the long one. With two files kept, the one holding "before" is gone at the end.
TEST(Logging, RecordLongerThanTheLimitIsCutToFit) {
    TempDir dir;
    lg::Config c = shipped_levels();
    c.output = lg::FolderOutput{dir.str(), "veltrisca", 1'000'000, 2};
    lg::configure(std::move(c));
    lg::record(lg::Level::Warn, "t", "before");
    // Two-byte characters, so that the cut falls inside one unless it is
    // made on a character boundary.
    std::string huge;
    // 750,000 characters of two bytes make 1,500,000 bytes, well over the limit.
    for (int i = 0; i < 750'000; ++i) huge += "\xc3\xa9";
    lg::record(lg::Level::Warn, "t", huge);
    lg::record(lg::Level::Warn, "t", "after");
    lg::configure({});

    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(dir.str())) files[e.path().filename().string()] = read_file(e.path());
    ASSERT_EQ(files.size(), 2u);
    std::string current = files["veltrisca.log"], older;
    for (const auto& [name, text] : files)
        if (name != "veltrisca.log") older = text;
    EXPECT_LE(older.size(), 1'000'000u) << "the long record passes the limit";
    // The line has 33 bytes besides the message, which leaves 999,967 for it. That is odd, so a
    // cut at the plain byte count would split a character; the longest whole cut is 999,966. The
    // bound leaves a few bytes of room for this.
    EXPECT_GE(older.size(), 999'990u) << "the record is cut at the limit, not dropped";
    EXPECT_EQ(older.back(), '\n');
    auto lines = lines_of(older);
    ASSERT_EQ(lines.size(), 1u) << "the long record has a file of its own";
    std::string msg = unstamped(lines[0]).substr(std::string("[t][WARN] ").size());
    EXPECT_EQ(msg.size() % 2, 0u) << "cut inside a character";
    // Beyond the even length, the message has to be a plain beginning of the original, with no
    // mark added where it was cut.
    EXPECT_EQ(msg, huge.substr(0, msg.size()));
    EXPECT_EQ(lines_of(current).size(), 1u);
    EXPECT_EQ(unstamped(lines_of(current)[0]), "[t][WARN] after");
}

TEST(Logging, FolderOutputDoesNotFollowALink) {
    TempDir dir;
    std::string target = dir / "elsewhere";
    // The link points at a name that does not exist. An open with O_CREAT that followed it would
    // create that file, so its absence at the end is the proof.
    ASSERT_EQ(::symlink(target.c_str(), (dir / "veltrisca.log").c_str()), 0);
    lg::Config c = shipped_levels();
    c.output = lg::FolderOutput{dir.str(), "veltrisca", 1'000'000, 2};
    lg::configure(std::move(c));
    lg::record(lg::Level::Error, "t", "must not land behind the link");
    lg::configure({});
    EXPECT_FALSE(fs::exists(target));
}

TEST(Logging, FolderOutputDoesNotWaitForAFifo) {
    TempDir dir;
    std::string fifo = dir / "veltrisca.log";
    // Opening a FIFO for writing blocks until there is a reader, unless O_NONBLOCK is given, and
    // nobody reads this one.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    lg::Config c = shipped_levels();
    c.output = lg::FolderOutput{dir.str(), "veltrisca", 1'000'000, 2};
    lg::configure(std::move(c));  // an open that waited for a reader would never return
    lg::record(lg::Level::Error, "t", "nowhere");
    lg::configure({});
    struct stat st{};
    // lstat looks at the name itself. It has to be the FIFO still, neither replaced by a regular
    // file nor renamed by a rotation.
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A folder is usable when it exists or can be created and its "veltrisca.log" can be a regular
// file of the user. The awkward cases are set up on disk before the rows are run, as the rows hold
// only paths.
TEST(LogSetup, IsUsableLogFolder) {
    TempDir dir;
    {
        std::ofstream(dir / "plain") << "x";
    }
    fs::create_directories(dir / "has-dir/veltrisca.log");
    fs::create_directories(dir / "linked");
    ASSERT_EQ(::symlink((dir / "target").c_str(), (dir / "linked/veltrisca.log").c_str()), 0);
    struct Row {
        const char* name;
        std::string folder;
        bool usable;
    };
    std::vector<Row> rows = {
        {"existing folder", dir.str(), true},
        {"missing folders are created", dir / "a/b/c", true},
        {"a path through a regular file", dir / "plain/sub", false},
        {"the log name is a folder", dir / "has-dir", false},
        {"the log name is a link", dir / "linked", false},
        {"the log name is a FIFO", dir / "fifo", false},
        {"empty", "", false},
    };
    fs::create_directories(dir / "fifo");
    ASSERT_EQ(::mkfifo((dir / "fifo/veltrisca.log").c_str(), 0600), 0);
    // Giving a file to another user takes root's rights, so this row is added only when the test
    // runs as root.
    if (::geteuid() == 0) {
        fs::create_directories(dir / "foreign");
        std::ofstream(dir / "foreign/veltrisca.log") << "";
        ASSERT_EQ(::chown((dir / "foreign/veltrisca.log").c_str(), 65534, 65534), 0);
        rows.push_back({"the log file belongs to another user", dir / "foreign", false});
    }
    for (const auto& r : rows) EXPECT_EQ(vlt::is_usable_log_folder(r.folder), r.usable) << r.name;
    EXPECT_TRUE(fs::is_regular_file(dir / "a/b/c/veltrisca.log")) << "the check leaves the empty file behind";
    struct stat st{};
    ASSERT_EQ(::stat((dir / "a/b/c/veltrisca.log").c_str(), &st), 0);
    // The mask drops the file type bits from st_mode and keeps the permissions together with the
    // set-id and sticky bits, so none of those may be set either.
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "the debug file is the user's alone";
    EXPECT_FALSE(fs::exists(dir / "target")) << "the link was not followed";
}

// The list has the temporary folder first and the user's folder second. HOME counts only when
// USERPROFILE is not set, and /tmp stands in for a TMPDIR that is unset or empty. Without either
// user variable the list has one entry.
TEST(LogSetup, DebugFolders) {
    using Env = std::map<std::string, std::string>;
    struct Row {
        const char* name;
        Env env;
        std::vector<std::string> folders;
    };
    const std::vector<Row> rows = {
        {"TMPDIR, then USERPROFILE", {{"TMPDIR", "/t"}, {"USERPROFILE", "/p"}, {"HOME", "/h"}}, {"/t", "/p"}},
        {"/tmp without TMPDIR; HOME without USERPROFILE", {{"HOME", "/h"}}, {"/tmp", "/h"}},
        {"an empty TMPDIR is no folder", {{"TMPDIR", ""}}, {"/tmp"}},
        {"nothing set", {}, {"/tmp"}},
    };
    for (const auto& r : rows) {
        // Stands in for the real environment, so the test need not change the variables of its own
        // process. An unset name gives nullopt and an empty value an empty string, two cases the
        // rows tell apart.
        auto get = [&](const char* name) -> std::optional<std::string> {
            auto it = r.env.find(name);
            return it == r.env.end() ? std::nullopt : std::optional(it->second);
        };
        EXPECT_EQ(vlt::debug_log_folders(get), r.folders) << r.name;
    }
}

// A named file comes before the debug folders, and a failure ends in an off log with one message,
// not in a fallback to another output. The rows name the FIFOs and the socket before they exist,
// which is fine because nothing is opened until the loop.
TEST(LogSetup, ChoosingTheOutput) {
    TempDir dir;
    {
        std::ofstream(dir / "plain") << "x";
    }
    std::string bad = dir / "plain/sub";  // unusable even for root
    struct Row {
        const char* name;
        // The second field is the path given with --log, the third tells whether --debug was
        // given.
        vlt::CommandLine cl;
        std::string cwd;
        std::vector<std::string> folders;
        int output;  // variant index: 0 off, 1 folder, 2 named file
        std::string folder, err;
    };
    const std::vector<Row> rows = {
        {"nothing asked: off, silently", {{}, std::nullopt, false}, dir.str(), {dir.str()}, 0, "", ""},
        {"debug: the first usable folder", {{}, std::nullopt, true}, dir.str(), {bad, dir / "second"}, 1,
         dir / "second", ""},
        {"debug: no usable folder", {{}, std::nullopt, true}, dir.str(), {bad}, 0, "",
         "--debug : aucun dossier utilisable pour le journal, il est désactivé\n"},
        {"a named file wins over debug", {{}, "named.log", true}, dir.str(), {dir.str()}, 2, "", ""},
        {"a named file that cannot be opened", {{}, "plain/x.log", false}, dir.str(), {}, 0, "",
         "--log : impossible d'ouvrir " + dir.str() + "/plain/x.log (" + wshell::system_error_text(ENOTDIR) +
             "), le journal est désactivé\n"},
        // A FIFO or a socket would hold the start-up or every record; a
        // character device is a file like any other.
        {"a FIFO without a reader", {{}, "lonely.fifo", false}, dir.str(), {}, 0, "",
         "--log : impossible d'ouvrir " + dir.str() + "/lonely.fifo (" + wshell::system_error_text(ENXIO) +
             "), le journal est désactivé\n"},
        {"a FIFO with a reader", {{}, "read.fifo", false}, dir.str(), {}, 0, "",
         "--log : impossible d'ouvrir " + dir.str() + "/read.fifo (" + wshell::system_error_text(ENXIO) +
             "), le journal est désactivé\n"},
        {"a socket", {{}, "sock", false}, dir.str(), {}, 0, "",
         "--log : impossible d'ouvrir " + dir.str() + "/sock (" + wshell::system_error_text(ENXIO) +
             "), le journal est désactivé\n"},
        {"a character device", {{}, "/dev/null", false}, dir.str(), {}, 2, "", ""},
    };
    ASSERT_EQ(::mkfifo((dir / "lonely.fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir / "read.fifo").c_str(), 0600), 0);
    // With O_NONBLOCK, opening the reading end returns at once without a writer. It stays open
    // during the loop, so a nonblocking open for writing would succeed; the row still expects the
    // ENXIO message.
    int reader = ::open((dir / "read.fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", (dir / "sock").c_str());
    // bind creates the socket file that the "sock" row names, so it has to come before the loop.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(sock, 1), 0);
    for (const auto& r : rows) {
        std::ostringstream err;
        lg::Config c = vlt::choose_log_config(r.cl, r.cwd, r.folders, err);
        EXPECT_EQ(err.str(), r.err) << r.name;
        EXPECT_EQ(c.output.index(), static_cast<std::size_t>(r.output)) << r.name;
        // An output that is off goes with the level Off, so nothing passes the level check either.
        EXPECT_EQ(c.level, r.output == 0 ? lg::Level::Off : lg::Level::Warn) << r.name;
        if (auto* f = std::get_if<lg::FolderOutput>(&c.output)) {
            EXPECT_EQ(f->folder, r.folder) << r.name;
            EXPECT_EQ(f->max_bytes, 1'000'000u) << r.name;
            EXPECT_EQ(f->keep, 2) << r.name;
        }
        if (r.output != 0) {
            EXPECT_EQ(lg::level_for(c, "updater"), lg::Level::Debug) << r.name;
            EXPECT_EQ(lg::level_for(c, "webview::x"), lg::Level::Debug) << r.name;
        }
        // This config is never handed to configure, so the descriptor opened for the named file is
        // closed here.
        if (auto* f = std::get_if<lg::FdOutput>(&c.output)) ::close(f->fd);
    }
    char byte;
    // read gives 0 when no writer is left and -1 when there is nothing to read yet. Only a byte
    // left in the FIFO would give 1.
    EXPECT_LE(::read(reader, &byte, 1), 0) << "nothing was written into the FIFO";
    ::close(reader);
    ::close(sock);
}

TEST(LogSetup, RelativeNamedFileIsResolvedAgainstTheGivenFolder) {
    TempDir dir;
    // If both folders were the same, the test could not tell which one the relative path was
    // resolved against.
    ASSERT_NE(fs::current_path().string(), dir.str());
    {
        std::ofstream(dir / "-") << "kept\n";
    }
    std::ostringstream err;
    // "-" is a file name like any other here and does not mean standard output. The file already
    // has a line, which has to stay in front of the new record.
    lg::configure(vlt::choose_log_config({{}, "-", false}, dir.str(), {}, err));
    lg::page_record(lg::Level::Info, "hello", std::nullopt);
    lg::configure({});
    auto lines = lines_of(read_file(dir / "-"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "kept");
    EXPECT_EQ(unstamped(lines[1]), "[webview][INFO] hello");
    EXPECT_FALSE(fs::exists(fs::current_path() / "-"));
}

}  // namespace
