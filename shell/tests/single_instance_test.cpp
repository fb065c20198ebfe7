/*
 * Exercises the hand-over of a launch to an already running instance over a Unix socket, with
 * forked processes playing the other launches. The fixture gives each test its own runtime folder
 * and id; usually the test process becomes the primary, children send it their launch, and the
 * callback runs once the test's thread drains the queue in wait_for. Other tests write raw bytes
 * to the socket, play a primary that dies, or plant something untrustworthy in its place. The
 * primary's state belongs to the process, so it is released after each test.
 */
#include "fake_app.h"
#include "wshell/single_instance.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "wshell/process.h"

namespace {

namespace fs = std::filesystem;
namespace si = wshell::single_instance;
using namespace std::chrono_literals;
using si::Launch;

// An application whose main loop is the test's thread: run_on_main queues,
// and the test runs the queue while it waits.
class FakeApp : public BaseFakeApp {
public:
    void run_on_main(std::function<void()> task) override {
        // Tasks may be queued from another thread while the test's thread waits, hence the lock
        // and the wake-up.
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(task));
        wake_.notify_all();
    }

    // Runs queued tasks until `count` launches have arrived or the time is up.
    const std::vector<Launch>& wait_for(std::size_t count, std::chrono::milliseconds timeout = 20s) {
        // One deadline covers the whole wait, so a stream of tasks that bring no launch does not
        // restart the clock.
        auto deadline = std::chrono::steady_clock::now() + timeout;
        std::unique_lock lock(mutex_);
        while (launches.size() < count) {
            // Waits only when nothing is queued. When time runs out the loop ends without an
            // error, so callers have to check how many launches they got.
            if (queue_.empty() && !wake_.wait_until(lock, deadline, [&] { return !queue_.empty(); })) break;
            auto task = std::move(queue_.front());
            queue_.pop_front();
            // The task runs unlocked: run_on_main takes the same mutex, which is not recursive, so
            // a task that queues another one would otherwise block forever. `launches` needs no
            // lock, as it is filled by tasks run on this thread.
            lock.unlock();
            task();
            lock.lock();
        }
        return launches;
    }

    // The returned function keeps a pointer to this app, so the app must outlive its role as
    // primary.
    wshell::SecondInstanceCallback callback() {
        return [this](wshell::App& app, std::vector<std::string> args, std::string cwd) {
            EXPECT_EQ(&app, this);
            // The startup id is read here because it is gone once the callback returns.
            launches.push_back({std::move(args), std::move(cwd), si::current_startup_id()});
        };
    }

    std::vector<Launch> launches;

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
};

// A forked process that plays another launch; its exit status is the body's.
pid_t child(const std::function<int()>& body) {
    pid_t pid = ::fork();
    if (pid == 0) {
        // The status when the body throws, kept apart from the small codes that the bodies return.
        // The child then leaves through _exit, so it neither carries on with the parent's tests
        // nor runs its exit handlers.
        int code = 99;
        try {
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    return pid;
}

// Gives the exit status, 128 plus the signal number for a killed child (137 for SIGKILL), -1 when
// waiting fails and -2 on timeout. It polls without blocking, so a child that hangs cannot hang
// the test; on timeout the child is killed and reaped.
int exit_status(pid_t pid, std::chrono::milliseconds timeout = 30s) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (r < 0) return -1;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -2;
        }
        std::this_thread::sleep_for(2ms);
    }
}

int connect_raw(const std::string& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The address starts zeroed and the last byte is never written, so the path stays terminated;
    // a path too long for the field would be cut short.
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int bind_raw(const std::string& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    // Binding creates the socket file and fails if the path exists already. Once listening, the
    // kernel completes connections by itself, even if nobody calls accept.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Four bytes, lowest first, as the message format has it: u32(100) gives 64 00 00 00 in
// hexadecimal.
std::string u32(std::uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

class SingleInstance : public testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "vlt-si-XXXXXX").string();
        // mkdtemp fills in the X's inside `tmpl` and creates the folder with mode 0700, which the
        // trust checks on the runtime folder demand.
        folder_ = ::mkdtemp(tmpl.data());
        ::setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
        static int n = 0;
        // Process id and counter make the id new for each test, so locks, sockets and the folder
        // under /tmp do not collide between tests or parallel runs.
        id_ = "org.example.si-test-" + std::to_string(::getpid()) + "-" + std::to_string(++n);
        socket_ = si::socket_path(folder_, id_);
    }
    void TearDown() override {
        // Released before the folder goes, while the socket and lock files still exist. This also
        // runs for tests that never became primary or have released already.
        wshell::release_single_instance();
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }

    // A failed ASSERT leaves only this helper, not the calling test, which then goes on without a
    // primary.
    void become_primary() { ASSERT_EQ(acquire(app_, {{"primary"}, "/"}), si::Role::Primary); }
    si::Role acquire(FakeApp& app, const Launch& self, std::chrono::milliseconds timeout = 10s) {
        return si::acquire_or_hand_over(app, id_, app.callback(), self, timeout, err_);
    }
    // A second launch in its own process; status 0 when it was handed over.
    pid_t second_launch(const Launch& launch) {
        // The child builds its own app: the fork copies app_ as it stood, and its mutex might be
        // held at that moment by a thread that does not exist in the child.
        return child([&] {
            FakeApp app;
            return acquire(app, launch) == si::Role::HandedOver ? 0 : 1;
        });
    }

    std::string folder_, id_, socket_;
    std::ostringstream err_;
    FakeApp app_;
};

TEST(SingleInstanceFraming, DecodeRefusesMalformedMessages) {
    Launch ok{{"prog", "a b|c\n", "\xff\xfe", ""}, "/w d", "id-1"};
    // The rows below cut into this message. It starts with a four-byte length that does not count
    // itself, then the four-byte magic, so substr(4) drops the length and substr(8) the magic too.
    // After that come the argument count, each argument as length and bytes, then the folder and
    // the startup id in the same form.
    std::string good = si::encode(ok);
    struct Row {
        const char* name;
        std::string message;
    };
    // Each row breaks one rule. The right length is size - 4, so size - 5 is one short; in
    // "trailing bytes", size - 3 counts the added "x", which leaves the length correct and the
    // leftover byte as the only error. The huge argument count must be refused by comparing it
    // with the bytes that remain.
    const std::vector<Row> rows = {
        {"empty", ""},
        {"prefix only", u32(0)},
        {"length larger than the message", u32(100) + good.substr(4)},
        {"length smaller than the message", u32(static_cast<std::uint32_t>(good.size() - 5)) + good.substr(4)},
        {"wrong magic", u32(static_cast<std::uint32_t>(good.size() - 4)) + "XXXX" + good.substr(8)},
        {"argument count beyond the bytes", u32(8) + "VLT1" + u32(0x7FFFFFFF)},
        {"argument length beyond the bytes", u32(16) + "VLT1" + u32(1) + u32(1000) + u32(0)},
        {"trailing bytes", u32(static_cast<std::uint32_t>(good.size() - 3)) + good.substr(4) + "x"},
        {"missing folder", u32(8) + "VLT1" + u32(0)},
        {"missing startup id", u32(12) + "VLT1" + u32(0) + u32(0)},
    };
    for (const auto& r : rows) EXPECT_FALSE(si::decode(r.message)) << r.name;
    // The unchanged message has to decode to the same launch, which shows that the rows fail for
    // their change and not for the sample.
    EXPECT_EQ(si::decode(good), ok);
}

TEST_F(SingleInstance, OddBytesArriveIntact) {
    become_primary();
    // The strings with NUL bytes are given with an explicit length, since a plain literal would
    // end at the first NUL.
    const std::vector<std::pair<const char*, Launch>> rows = {
        {"blanks, bars and line breaks", {{"/usr/bin/veltrisca", "my figure.vtj", "a|b.vtc", "x\ny\r\n.vtj"}, "/home/u"}},
        {"bytes that are not UTF-8", {{"prog", "caf\xe9.vtj", "\xff\xfe\x80"}, "/d\xe9j\xe0"}},
        {"empty arguments and an empty folder", {{"prog", "", "--log", ""}, ""}},
        {"NUL bytes inside an argument", {{"prog", std::string("a\0b.vtj", 7)}, std::string("/\0x", 3)}},
        {"a large argument", {{"prog", std::string(200'000, 'z') + ".vtj"}, "/w"}},
        {"a startup-notification id", {{"prog"}, "/w", "launcher-42_TIME123"}},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The child is waited for before any queued task runs, so a launch must be able to finish
        // its hand-over while the primary's main loop is busy.
        EXPECT_EQ(exit_status(second_launch(rows[i].second)), 0) << rows[i].first;
        // Launches pile up in the same app, so row i waits for i + 1 of them and looks at the
        // last.
        auto& got = app_.wait_for(i + 1);
        ASSERT_EQ(got.size(), i + 1) << rows[i].first;
        EXPECT_EQ(got[i], rows[i].second) << rows[i].first;
    }
    EXPECT_EQ(si::current_startup_id(), "") << "the id is only current while its callback runs";
}

TEST_F(SingleInstance, InitHandsOverItsOwnLaunchAndEndsWithStatusZero) {
    become_primary();
    std::string there = folder_ + "/a folder";
    fs::create_directories(there);
    pid_t pid = child([&] {
        // Changes the folder of the child only. Each failing step has its own status, so the
        // parent's message tells how far the child came.
        if (::chdir(there.c_str()) != 0) return 2;
        FakeApp app;
        app.context_.config.identifier = id_;  // the start-up's form: keyed by the configuration
        wshell::Service s = wshell::single_instance_service(app.callback());
        if (s.name != "single-instance") return 3;
        s.init(app);
        return 4;  // init did not end the process
    });
    EXPECT_EQ(exit_status(pid), 0);
    auto& got = app_.wait_for(1);
    ASSERT_EQ(got.size(), 1u);
    // The child is forked without starting another program, so its argument list is that of this
    // test process.
    EXPECT_EQ(got[0].args, wshell::process_arguments()) << "the full argument list, program path first";
    EXPECT_EQ(got[0].cwd, there);
    EXPECT_EQ(got[0].startup_id, "") << "this test process was not started with one";
}

TEST_F(SingleInstance, StaleSocketFromAnEndedProcessDoesNotBlock) {
    ::close(bind_raw(socket_));  // bound, then its process "crashed": the file stays
    // Closing a bound Unix socket leaves its file behind. The check makes sure the leftover is
    // really there, since binding over an existing path fails and the new primary has to cope with
    // that.
    ASSERT_TRUE(fs::exists(socket_));
    become_primary();
    EXPECT_EQ(exit_status(second_launch({{"prog", "a.vtj"}, "/w"})), 0);
    EXPECT_EQ(app_.wait_for(1).size(), 1u);
}

TEST_F(SingleInstance, AnotherUsersLaunchIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    become_primary();
    // Open the way through the file system, so that only the peer check is left.
    ASSERT_EQ(::chmod(folder_.c_str(), 0755), 0);
    // Connecting to a Unix socket needs write permission on its file.
    ASSERT_EQ(::chmod(socket_.c_str(), 0666), 0);
    pid_t pid = child([&] {
        // Groups go first and the user id last: once the user id is given up, the process may no
        // longer change its groups.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
            ::setresuid(65534, 65534, 65534) != 0) {
            return 2;
        }
        // Raw bytes: the program's own launch would not even send to a socket
        // of another user.
        if (si::hand_over(socket_, {{"prog", "evil.vtj"}, "/tmp"}, 5s) != si::Delivery::Untrusted) return 3;
        int fd = connect_raw(socket_);
        if (fd < 0) return 4;
        std::string message = si::encode({{"prog", "evil.vtj"}, "/tmp"});
        // The primary may have closed the connection already: the send may fail.
        (void)!::send(fd, message.data(), message.size(), MSG_NOSIGNAL);
        char c = 0;
        // A closed or reset connection gives 0 or less; a byte received would be an
        // acknowledgement and gives status 6.
        return ::recv(fd, &c, 1, 0) <= 0 ? 0 : 6;
    });
    EXPECT_EQ(exit_status(pid), 0) << "the connection was closed without acknowledgement";
    ASSERT_EQ(::chmod(folder_.c_str(), 0700), 0);  // else our own launch would not trust it
    // Launches are served in order: once ours arrives, the refused one is settled.
    EXPECT_EQ(exit_status(second_launch({{"prog", "mine.vtj"}, "/w"})), 0);
    auto& got = app_.wait_for(1);
    // Exactly one launch, so the refused one was not queued ahead of it.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].args[1], "mine.vtj");
}

TEST_F(SingleInstance, MalformedAndOversizedMessagesAreDropped) {
    become_primary();
    // The length past 1 MiB is chosen at the edge: kMaxMessage - 3 bytes plus the four of the
    // prefix make kMaxMessage + 1. In the "garbage" row the text "GET " is itself read as a
    // length, 542393671, far beyond the limit.
    const std::vector<std::pair<const char*, std::string>> rows = {
        {"nothing at all", ""},
        {"a length past the limit", u32(0xFFFFFFFF) + "VLT1"},
        {"just past 1 MiB", u32(si::kMaxMessage - 3) + std::string(si::kMaxMessage - 3, 'x')},
        {"cut short", u32(100) + "VLT1" + u32(1)},
        {"garbage", "GET / HTTP/1.1\r\n\r\n"},
        {"wrong magic", u32(12) + "ABCD" + u32(0) + u32(0)},
    };
    for (const auto& [name, bytes] : rows) {
        int fd = connect_raw(socket_);
        ASSERT_GE(fd, 0) << name;
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        // The sending side is shut down by now, so the primary sees the end of the data at once.
        // This read then blocks until the primary closes, which settles one row before the next
        // begins.
        char c = 0;
        EXPECT_LE(::recv(fd, &c, 1, 0), 0) << name << ": no acknowledgement";
        ::close(fd);
    }
    EXPECT_EQ(exit_status(second_launch({{"prog", "after.vtj"}, "/w"})), 0) << "the primary still serves";
    auto& got = app_.wait_for(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].args[1], "after.vtj");
}

TEST_F(SingleInstance, PrimaryThatDiesHalfwayLeavesTheGuardToTheLaunch) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    std::string lock_path = folder_ + "/" + id_ + ".lock";
    pid_t primary = child([&] {
        // Opened in the child, so the lock belongs to it alone and the kernel frees it when the
        // child ends.
        int lock = ::open(lock_path.c_str(), O_RDWR | O_CREAT, 0600);
        if (lock < 0 || ::flock(lock, LOCK_EX) != 0) return 2;
        int listener = bind_raw(socket_);
        if (listener < 0) return 3;
        (void)!::write(ready[1], "r", 1);
        int conn = ::accept(listener, nullptr, nullptr);
        // Eight bytes are fewer than the launch sends, so the message is left half read.
        char buf[8];
        (void)!::recv(conn, buf, sizeof buf, 0);
        return 1;  // dies with the launch half read, never acknowledged
    });
    char r;
    ASSERT_EQ(::read(ready[0], &r, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    // The launch finds the lock held, loses its peer midway and must then take the freed lock
    // itself, so that its file is opened by somebody.
    EXPECT_EQ(acquire(app_, {{"prog", "lost?.vtj"}, "/w"}), si::Role::Primary);
    // Status 1 shows that the child got through lock, listener and connection rather than stopping
    // early.
    EXPECT_EQ(exit_status(primary), 1);
    EXPECT_EQ(exit_status(second_launch({{"prog", "next.vtj"}, "/w"})), 0) << "the new primary serves";
    EXPECT_EQ(app_.wait_for(1).size(), 1u);
}

TEST_F(SingleInstance, FloodOfLaunchesIsDeliveredExactlyOnce) {
    become_primary();
    constexpr int kLaunches = 100;
    std::vector<pid_t> pids;
    // All children are started before any launch is run, so many of them press on the primary at
    // once.
    for (int i = 0; i < kLaunches; ++i) pids.push_back(second_launch({{"prog", std::to_string(i) + ".vtj"}, "/w"}));
    app_.wait_for(kLaunches, 60s);
    for (pid_t pid : pids) EXPECT_EQ(exit_status(pid), 0);
    // Asks for one more launch than expected, so it waits out the full 200 ms unless a duplicate
    // comes.
    app_.wait_for(kLaunches + 1, 200ms);  // anything delivered twice would show up now
    std::map<std::string, int> seen;
    for (const auto& l : app_.launches) ++seen[l.args.at(1)];
    EXPECT_EQ(app_.launches.size(), static_cast<std::size_t>(kLaunches));
    // The total alone would miss one launch lost and another doubled, so each name is counted too.
    for (int i = 0; i < kLaunches; ++i) EXPECT_EQ(seen[std::to_string(i) + ".vtj"], 1) << i;
}

TEST_F(SingleInstance, IdleConnectionsDoNotHoldUpALaunch) {
    become_primary();
    // Each idle connection has the primary's whole per-connection time; served
    // one after the other they would outlast the launch's 10 s wait.
    std::vector<int> idle;
    for (int i = 0; i < 8; ++i) {
        idle.push_back(connect_raw(socket_));
        ASSERT_GE(idle.back(), 0);
    }
    EXPECT_EQ(exit_status(second_launch({{"prog", "real.vtj"}, "/w"})), 0) << "the launch was handed over";
    auto& got = app_.wait_for(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].args[1], "real.vtj");
    // Closed only after the launch has arrived; closing them earlier would relieve the primary of
    // the very load being tested.
    for (int fd : idle) ::close(fd);
}

TEST_F(SingleInstance, ALaunchThatGivesUpIsNeverDelivered) {
    become_primary();
    // A launch that stops waiting runs on its own: the primary must not open
    // its files as well.
    struct Row {
        const char* name;
        std::function<void(int fd)> give_up;
    };
    // The primary answers a complete message with the single byte 'K'. Reading it does not yet
    // count as taking the hand-over: the rows that stop here must not be delivered.
    auto read_ack = [](int fd) {
        char c = 0;
        EXPECT_EQ(::recv(fd, &c, 1, 0), 1);
        EXPECT_EQ(c, 'K');
    };
    const std::vector<Row> rows = {
        {"gone before the acknowledgement", [](int) {}},
        {"gone after the acknowledgement, without taking it", read_ack},
        {"still there, but silent until the primary's time is up",
         [&](int fd) {
             read_ack(fd);
             char c;
             // Blocks until the primary gives up; 0 means an orderly close, not another byte.
             EXPECT_EQ(::recv(fd, &c, 1, 0), 0) << "the primary closes the connection in the end";
         }},
    };
    for (const auto& r : rows) {
        int fd = connect_raw(socket_);
        ASSERT_GE(fd, 0) << r.name;
        std::string message = si::encode({{"prog", std::string(r.name) + ".vtj"}, "/w"});
        // The whole valid message is sent, so only the giving up can explain a launch that is not
        // delivered.
        ASSERT_EQ(::send(fd, message.data(), message.size(), MSG_NOSIGNAL), static_cast<ssize_t>(message.size()));
        r.give_up(fd);
        ::close(fd);
    }
    EXPECT_EQ(exit_status(second_launch({{"prog", "taken.vtj"}, "/w"})), 0);
    // One launch is expected and two are asked for, so the wait lasts the full 3 s unless
    // something extra turns up.
    app_.wait_for(2, 3s);  // anything of the rows would have come by now
    ASSERT_EQ(app_.launches.size(), 1u) << app_.launches.back().args[1];
    EXPECT_EQ(app_.launches[0].args[1], "taken.vtj");
}

TEST_F(SingleInstance, NoLaunchGoesToASocketThatIsNotToBeTrusted) {
    // The lock is held, as by a primary, so that the launch looks for it at
    // the socket's place; there, something it must not trust.
    std::string lock_path = folder_ + "/" + id_ + ".lock";
    int lock = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    // An flock belongs to the opened file, not to the process, so the launch below, which opens
    // the lock file itself, is shut out although it runs in this same process.
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    std::string elsewhere = folder_ + "/elsewhere";
    fs::create_directories(elsewhere);
    int listener = bind_raw(elsewhere + "/listener.sock");
    ASSERT_GE(listener, 0);
    struct Row {
        const char* name;
        std::function<void()> plant;
        std::string why;  // part of the line on the error stream
        bool needs_root = false;
    };
    // The order matters: the rows change the same folder and socket path. The last one puts the
    // mode back to 0700 first, so that the owner is the only thing wrong.
    const std::vector<Row> rows = {
        {"a link to a listening socket", [&] { fs::create_symlink(elsewhere + "/listener.sock", socket_); },
         "n'est pas une socket de cet utilisateur"},
        {"a regular file", [&] { std::ofstream(socket_) << "x"; }, "n'est pas une socket de cet utilisateur"},
        {"a socket of another user",
         [&] {
             ::close(listener);
             fs::remove(elsewhere + "/listener.sock");
             // `listener` is captured by reference, so the check after this row watches the new
             // socket and not the closed one.
             listener = bind_raw(socket_);
             ASSERT_EQ(::chown(socket_.c_str(), 65534, 65534), 0);
         },
         "n'est pas une socket de cet utilisateur", true},
        {"a folder that others may enter",
         [&] {
             ::close(listener);
             listener = bind_raw(socket_);
             ::chmod(folder_.c_str(), 0777);
         },
         "n'est pas un dossier privé de cet utilisateur (mode 0700)"},
        {"a folder of another user",
         [&] {
             ::chmod(folder_.c_str(), 0700);
             ASSERT_EQ(::chown(folder_.c_str(), 65534, 65534), 0);
         },
         "n'est pas un dossier privé de cet utilisateur (mode 0700)", true},
    };
    for (const auto& r : rows) {
        if (r.needs_root && ::geteuid() != 0) {
            std::fprintf(stderr, "[  SKIPPED ] %s: needs root to act as another user\n", r.name);
            continue;
        }
        std::error_code ec;
        // Clears a link or file planted by an earlier row. Otherwise the output stream would
        // follow the old link, and binding to the taken path would fail.
        if (fs::is_symlink(socket_) || fs::is_regular_file(socket_)) fs::remove(socket_, ec);
        r.plant();
        err_.str("");
        FakeApp app;
        // The held lock rules out Primary and the distrust rules out a hand-over, so the launch
        // has to run by itself.
        EXPECT_EQ(acquire(app, {{"prog", "secret.vtj"}, "/home/u"}, 2s), si::Role::Alone) << r.name;
        EXPECT_NE(err_.str().find(r.why), std::string::npos) << r.name << ": " << err_.str();
        // Position 0 means that the stream starts with this prefix, with nothing printed before
        // it.
        EXPECT_EQ(err_.str().find("instance unique : "), 0u) << r.name << ": " << err_.str();
        // A listening socket becomes readable as soon as a connection is queued, accepted or not;
        // a timeout of 0 asks for its state at this moment.
        pollfd p{listener, POLLIN, 0};
        EXPECT_EQ(::poll(&p, 1, 0), 0) << r.name << ": the planted socket was connected to";
    }
    ::chown(folder_.c_str(), ::geteuid(), ::getegid());
    ::chmod(folder_.c_str(), 0700);
    ::close(listener);
    ::close(lock);
}

TEST_F(SingleInstance, ReleaseLetsANewProcessBecomePrimary) {
    become_primary();
    wshell::release_single_instance();
    // Releasing again with nothing held must do no harm.
    wshell::release_single_instance();
    EXPECT_FALSE(fs::exists(socket_));
    pid_t pid = child([&] {
        FakeApp app;
        return acquire(app, {{"prog"}, "/"}, 2s) == si::Role::Primary ? 0 : 1;
    });
    EXPECT_EQ(exit_status(pid), 0);
}

TEST_F(SingleInstance, RuntimeFolder) {
    ::unsetenv("XDG_RUNTIME_DIR");
    // The fallback folder, built from the id and the effective user id; it has to match the name
    // runtime_folder forms. The id is new, so the folder does not exist yet.
    std::string own = "/tmp/" + id_ + "-" + std::to_string(::geteuid());
    struct Row {
        const char* name;
        std::function<void()> prepare;
        // No value means refused, and then a problem must be reported.
        std::optional<std::string> folder;
    };
    // The rows form a sequence, each starting from what the last one left: the first creates the
    // folder, the second finds it, the third spoils its mode. A missing XDG_RUNTIME_DIR falls back
    // to /tmp, but one with too wide a mode is refused outright, even though the fallback folder
    // exists by then.
    const std::vector<Row> rows = {
        {"created under /tmp with mode 0700", [] {}, own},
        {"an existing private folder is used", [] {}, own},
        {"a folder with a wider mode is refused", [&] { ::chmod(own.c_str(), 0755); }, std::nullopt},
        {"a link is refused",
         [&] {
             fs::remove_all(own);
             fs::create_symlink(folder_, own);
         },
         std::nullopt},
        {"XDG_RUNTIME_DIR of this user comes first",
         [&] {
             // Removes the link itself, not the folder it points to, which the next line uses.
             fs::remove(own);
             ::setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
         },
         folder_},
        {"an XDG_RUNTIME_DIR that is not a folder falls back",
         [&] { ::setenv("XDG_RUNTIME_DIR", (folder_ + "/missing").c_str(), 1); }, own},
        {"an XDG_RUNTIME_DIR that others may enter is refused",
         [&] {
             ::setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
             ::chmod(folder_.c_str(), 0777);
         },
         std::nullopt},
        {"so is one of mode 0711", [&] { ::chmod(folder_.c_str(), 0711); }, std::nullopt},
    };
    for (const auto& r : rows) {
        r.prepare();
        std::string problem;
        EXPECT_EQ(si::runtime_folder(id_, problem), r.folder) << r.name;
        // The problem text is empty exactly when a folder is returned.
        EXPECT_EQ(problem.empty(), r.folder.has_value()) << r.name << ": " << problem;
    }
    ::chmod(folder_.c_str(), 0700);
    struct stat st{};
    // lstat does not follow links, so this looks at the entry under /tmp itself, created afresh by
    // the fallback row after the link was removed.
    ASSERT_EQ(::lstat(own.c_str(), &st), 0);
    // The mask drops the file type and keeps all permission bits, the special ones included, so
    // the mode has to be exactly 0700.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    std::error_code ec;
    fs::remove_all(own, ec);
}

}  // namespace
