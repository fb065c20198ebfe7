#include "lib/file_commands.h"
#include "lib/args.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

// A fresh folder that the unprivileged user can reach, removed afterwards.
class Folder {
public:
    Folder() {
        char name[] = "/tmp/vlt-files-XXXXXX";
        path_ = ::mkdtemp(name);
        ::chmod(path_.c_str(), 0777);
    }
    ~Folder() {
        std::error_code ec;
        for (auto& e : fs::recursive_directory_iterator(path_, ec))
            if (e.is_directory(ec)) fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (auto& e : fs::directory_iterator(path_)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    std::string path_;
};

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void put(const std::string& path, const std::string& content, mode_t mode = 0644) {
    std::ofstream(path, std::ios::binary) << content;
    ::chmod(path.c_str(), mode);
}

std::vector<std::uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

std::string write(const std::string& path, const std::string& content) {
    const auto bytes = bytes_of(content);
    const auto written = vlt::write_file_bytes(path, bytes);
    return written ? "ok" : written.error();
}

bool is_root() { return ::geteuid() == 0; }

// In a forked child only: from here on, user 65534 (when root, so that
// permission bits count).
bool become_nobody() {
    if (!is_root()) return true;
    return ::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
           ::setresuid(kNobody, kNobody, kNobody) == 0;
}

// Runs `body` in a forked child, as user 65534 when `unprivileged` and this
// process is root (so that permission bits count), and returns what it answered.
std::string in_child(bool unprivileged, const std::function<std::string()>& body) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return "pipe failed";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe_fds[0]);
        if (unprivileged && !become_nobody()) ::_exit(3);
        const std::string answer = body();
        if (::write(pipe_fds[1], answer.data(), answer.size()) < 0) ::_exit(4);
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    std::string answer;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) answer.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) answer += " [child status " + std::to_string(status) + "]";
    return answer;
}

struct ReadRow {
    const char* name;
    std::string arg;
    std::optional<std::string> content;
    std::string error;
};

TEST(FileCommands, ReadFileBytes) {
    Folder dir;
    put(dir / "a.vtj", std::string("fig\0ure\xFF", 8));
    put(dir / "empty.vtj", "");
    put(dir / "my figs", "spaced");
    ::mkfifo((dir / "fifo").c_str(), 0644);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, (dir / "sock").c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

    const std::vector<ReadRow> rows = {
        {"whole content", dir / "a.vtj", std::string("fig\0ure\xFF", 8), ""},
        {"empty file", dir / "empty.vtj", "", ""},
        {"file URL", "file://" + dir.path() + "/my%20figs", "spaced", ""},
        {"file URL with localhost", "file://localhost" + dir.path() + "/a.vtj", std::string("fig\0ure\xFF", 8), ""},
        {"missing file", dir / "none.vtj", std::nullopt, "No such file or directory (os error 2)"},
        {"folder", dir.path(), std::nullopt, "Is a directory (os error 21)"},
        {"FIFO without a writer does not wait", dir / "fifo", std::nullopt, "Operation not supported (os error 95)"},
        {"character device", "/dev/zero", std::nullopt, "Operation not supported (os error 95)"},
        {"socket", dir / "sock", std::nullopt, "No such device or address (os error 6)"},
        {"missing folder", dir / "no/a.vtj", std::nullopt, "No such file or directory (os error 2)"},
        {"content URL", "content://provider/document/primary%3Aa.vtj", std::nullopt,
         "cannot use a URL to load files on desktop and iOS"},
        {"file URL of another host", "file://server/share/a.vtj", std::nullopt, "invalid file URL"},
        {"scheme in capitals is a relative plain path", "FILE://" + dir.path() + "/a.vtj", std::nullopt,
         "No such file or directory (os error 2)"},
        {"NUL after an existing file's name", dir / "a.vtj" + std::string("\0.vtj", 5), std::nullopt,
         "Invalid argument (os error 22)"},
    };
    for (const auto& r : rows) {
        auto bytes = vlt::read_file_bytes(r.arg);
        if (r.content) {
            ASSERT_TRUE(bytes) << r.name << ": " << bytes.error();
            EXPECT_EQ(std::string(bytes->begin(), bytes->end()), *r.content) << r.name;
        } else {
            EXPECT_FALSE(bytes) << r.name;
            EXPECT_EQ(bytes.error(), r.error) << r.name;
        }
    }
    ::close(sock);
}

TEST(FileCommands, ReadFileSize) {
    Folder dir;
    put(dir / "a.vtj", "12345");
    // One byte past the read limit, sparse: its size is answered, its bytes refused.
    const std::string big = dir / "big.ogg";
    {
        const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(vlt::kMaxReadBytes + 1)), 0);
        ::close(fd);
    }
    const std::vector<std::pair<std::string, std::string>> rows = {
        {dir / "a.vtj", "5"},
        {big, std::to_string(vlt::kMaxReadBytes + 1)},
        {dir / "none", "No such file or directory (os error 2)"},
        {dir.path(), "Is a directory (os error 21)"},
        {"/dev/null", "Operation not supported (os error 95)"},
        {dir / "a.vtj" + std::string("\0", 1), "Invalid argument (os error 22)"},
    };
    for (const auto& [path, answer] : rows) {
        auto size = vlt::read_file_size(path);
        EXPECT_EQ(size ? std::to_string(*size) : size.error(), answer) << path;
    }
    const auto refused = vlt::read_file_bytes(big);
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.error(), "the file is too large to read (more than 268435456 bytes)");
}

// The page takes read_figure's answer as one string, up to four characters
// a byte: what the limit lets through fits it even for the worst bytes.
TEST(FileCommands, ReadLimitIsWhatThePageCanTake) {
    const std::string refused = "the file is too large to read (more than 268435456 bytes)";
    const std::vector<std::pair<std::uint64_t, std::optional<std::string>>> rows = {
        {0, std::nullopt},
        {52428801, std::nullopt},  // one byte over the largest sound file
        {268435456, std::nullopt},
        {268435457, refused},
        {1073741824, refused},  // the earlier limit, whose answer the page lost
        {UINT64_MAX, refused},
    };
    for (const auto& [size, answer] : rows) {
        const auto allowed = vlt::read_size_allowed(size);
        EXPECT_EQ(allowed ? std::nullopt : std::optional(allowed.error()), answer) << size;
    }
    // The worst bytes take four characters each, and the limit's answer of
    // them still fits one string of the page.
    const std::vector<std::uint8_t> worst(1000, 255);
    const std::uint64_t per_byte = (vlt::encode_byte_array(worst).size() - 1) / worst.size();
    EXPECT_EQ(per_byte, 4u);
    EXPECT_LE(per_byte * vlt::kMaxReadBytes + 1, vlt::kPageStringLimit);
}

TEST(FileCommands, WriteReplacesTheFileAndKeepsWhatItIs) {
    Folder dir;
    const mode_t old_umask = ::umask(022);

    // A new file: default permissions.
    EXPECT_EQ(write(dir / "new.vtj", "fresh"), "ok");
    EXPECT_EQ(slurp(dir / "new.vtj"), "fresh");
    struct stat st;
    ::stat((dir / "new.vtj").c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0644u);

    // An existing file: new content under a new inode, same permission bits.
    put(dir / "old.vtj", "previous content", 0640);
    struct stat before;
    ::stat((dir / "old.vtj").c_str(), &before);
    EXPECT_EQ(write(dir / "old.vtj", "x"), "ok");
    ::stat((dir / "old.vtj").c_str(), &st);
    EXPECT_EQ(slurp(dir / "old.vtj"), "x");
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_NE(st.st_ino, before.st_ino);
    EXPECT_EQ(st.st_uid, before.st_uid);

    // Empty bytes leave the file empty.
    EXPECT_EQ(write(dir / "old.vtj", ""), "ok");
    EXPECT_EQ(slurp(dir / "old.vtj"), "");

    // A symbolic link (relative, through a second link) is written through.
    put(dir / "target.vtj", "t");
    fs::create_symlink("target.vtj", dir / "link1");
    fs::create_symlink(dir / "link1", dir / "link2");
    EXPECT_EQ(write(dir / "link2", "through"), "ok");
    EXPECT_TRUE(fs::is_symlink(dir / "link1"));
    EXPECT_TRUE(fs::is_symlink(dir / "link2"));
    EXPECT_EQ(slurp(dir / "target.vtj"), "through");
    // A dangling link creates the file it names.
    fs::create_symlink("made.vtj", dir / "dangling");
    EXPECT_EQ(write(dir / "dangling", "made"), "ok");
    EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
    EXPECT_EQ(slurp(dir / "made.vtj"), "made");

    // Hard links: written in place, so every name sees the new content.
    put(dir / "hard.vtj", "one");
    fs::create_hard_link(dir / "hard.vtj", dir / "hard2.vtj");
    EXPECT_EQ(write(dir / "hard.vtj", "both"), "ok");
    EXPECT_EQ(slurp(dir / "hard2.vtj"), "both");
    EXPECT_EQ(fs::hard_link_count(dir / "hard.vtj"), 2u);

    // A FIFO with a reader is written into, not replaced.
    ::mkfifo((dir / "fifo").c_str(), 0644);
    const int reader = ::open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
    EXPECT_EQ(write(dir / "fifo", "piped"), "ok");
    char got[16] = {};
    EXPECT_EQ(::read(reader, got, sizeof got), 5);
    EXPECT_STREQ(got, "piped");
    ::close(reader);
    EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
    // Without a reader, the open answers at once instead of waiting.
    EXPECT_EQ(write(dir / "fifo", "x"), "No such device or address (os error 6)");

    EXPECT_EQ(write(dir.path(), "x"), "Is a directory (os error 21)");
    EXPECT_EQ(write(dir / "no/such.vtj", "x"), "No such file or directory (os error 2)");
    EXPECT_FALSE(fs::exists(dir / "no"));
    EXPECT_EQ(write("content://provider/a.vtj", "x"), "cannot use a URL to load files on desktop and iOS");
    EXPECT_EQ(write("file://" + dir.path() + "/url%20file.vtj", "via URL"), "ok");
    EXPECT_EQ(slurp(dir / "url file.vtj"), "via URL");

    // No temporary file is left behind.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"dangling", "fifo", "hard.vtj", "hard2.vtj", "link1", "link2",
                                                     "made.vtj", "new.vtj", "old.vtj", "target.vtj", "url file.vtj"}));
    ::umask(old_umask);
}

TEST(FileCommands, FailedWriteKeepsTheOldFile) {
    Folder dir;
    const std::string path = dir / "figure.vtj";
    const std::string old_content(300, 'o');
    put(path, old_content);
    // Written in place: the limit is known before any byte changes.
    put(dir / "linked.vtj", old_content);
    fs::create_hard_link(dir / "linked.vtj", dir / "second.vtj");
    // The file-size limit stops the write midway; the limit's signal is ignored
    // so that write() reports EFBIG.
    for (const std::string& target : {path, dir / "linked.vtj"}) {
        const std::string answer = in_child(false, [&] {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{1000, 1000};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            return write(target, std::string(5000, 'n'));
        });
        EXPECT_EQ(answer, "File too large (os error 27)") << target;
        EXPECT_EQ(slurp(target), old_content) << target;
    }
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"figure.vtj", "linked.vtj", "second.vtj"}));
}

TEST(FileCommands, FileProtectionIsNeverBypassed) {
    Folder dir;
    // Another user's file in a folder that anyone may write: a rename would
    // succeed, but the file itself may not be written.
    const std::string theirs = dir / "theirs.vtj";
    put(theirs, "keep me", 0644);
    if (!is_root()) ::chmod(theirs.c_str(), 0444);
    // A read-only file of one's own.
    const std::string mine = dir / "mine.vtj";
    put(mine, "mine too", 0444);
    if (is_root()) {
        ASSERT_EQ(::chown(mine.c_str(), kNobody, kNobody), 0);
    }

    EXPECT_EQ(in_child(true, [&] { return write(theirs, "changed"); }), "Permission denied (os error 13)");
    EXPECT_EQ(in_child(true, [&] { return write(mine, "changed"); }), "Permission denied (os error 13)");
    EXPECT_EQ(slurp(theirs), "keep me");
    EXPECT_EQ(slurp(mine), "mine too");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"mine.vtj", "theirs.vtj"}));

    // A writable file in a folder where nothing can be made: written in place.
    const std::string locked = dir / "locked";
    fs::create_directory(locked);
    const std::string inside = locked + "/a.vtj";
    put(inside, "before", 0666);
    ::chmod(locked.c_str(), 0555);
    EXPECT_EQ(in_child(true, [&] { return write(inside, "after"); }), "ok");
    EXPECT_EQ(slurp(inside), "after");
    EXPECT_EQ(in_child(true, [&] { return write(locked + "/new.vtj", "x"); }), "Permission denied (os error 13)");
}

TEST(FileCommands, PathWithNulOpensNothing) {
    Folder dir;
    put(dir / "a.vtj", "kept");
    const std::string nul("\0", 1);
    const std::vector<std::pair<const char*, std::string>> rows = {
        {"new name cut at the NUL", dir / "nul" + nul + ".txt"},
        {"existing name cut at the NUL", dir / "a.vtj" + nul + ".txt"},
        {"NUL alone after the folder", dir.path() + "/" + nul},
        {"file URL text with a raw NUL", "file://" + dir.path() + "/a.vtj" + nul},
    };
    for (const auto& [name, path] : rows) EXPECT_EQ(write(path, "new"), "Invalid argument (os error 22)") << name;
    EXPECT_EQ(dir.names(), std::vector<std::string>{"a.vtj"});
    EXPECT_EQ(slurp(dir / "a.vtj"), "kept");
}

TEST(FileCommands, ChainOfLinksLongerThanTheSystemFollows) {
    Folder dir;
    put(dir / "target.vtj", "old");
    // link0 -> link1 -> ... -> link<n-1> -> target.vtj
    auto chain = [&](const std::string& prefix, int n) {
        for (int i = 0; i < n; ++i)
            fs::create_symlink(i + 1 < n ? prefix + std::to_string(i + 1) : "target.vtj", dir / (prefix + std::to_string(i)));
    };
    chain("long", 45);
    chain("max", 40);
    EXPECT_EQ(write(dir / "long0", "new"), "Too many levels of symbolic links (os error 40)");
    for (int i = 0; i < 45; ++i) EXPECT_TRUE(fs::is_symlink(dir / ("long" + std::to_string(i)))) << i;
    EXPECT_EQ(slurp(dir / "target.vtj"), "old");
    EXPECT_EQ(write(dir / "max0", "new"), "ok");
    EXPECT_EQ(slurp(dir / "target.vtj"), "new");
    for (int i = 0; i < 40; ++i) EXPECT_TRUE(fs::is_symlink(dir / ("max" + std::to_string(i)))) << i;
    fs::create_symlink("loop", dir / "loop");
    EXPECT_EQ(write(dir / "loop", "x"), "Too many levels of symbolic links (os error 40)");
}

TEST(FileCommands, FifoThatIsNotReadCannotHoldTheWriter) {
    Folder dir;
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string content(1 << 20, 'f');
    const auto bytes = bytes_of(content);

    // A reader that never reads: the pipe fills, then the wait runs out.
    {
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        const auto written = vlt::write_file_bytes(fifo, bytes, std::chrono::milliseconds(200));
        EXPECT_FALSE(written);
        const std::string& error = written.error();
        EXPECT_TRUE(error.starts_with("the target is not a regular file and took only ")) << error;
        EXPECT_TRUE(error.ends_with(" of 1048576 bytes in 0.2 seconds")) << error;
        ::close(reader);
    }
    // A reader that goes away midway: the write answers the broken pipe and
    // the process lives on (the child reports its own end otherwise).
    const std::string answer = in_child(false, [&] {
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        std::thread drop([reader] {
            char buffer[4096];
            std::size_t got = 0;
            while (got < 100000) {
                pollfd p{reader, POLLIN, 0};
                ::poll(&p, 1, 1000);
                const ssize_t n = ::read(reader, buffer, sizeof buffer);
                if (n > 0) got += static_cast<std::size_t>(n);
            }
            ::close(reader);
        });
        const auto written = vlt::write_file_bytes(fifo, bytes, std::chrono::seconds(60));
        drop.join();
        return written ? std::string("ok") : written.error();
    });
    EXPECT_EQ(answer, "Broken pipe (os error 32)");
    EXPECT_TRUE(fs::is_fifo(fifo));
}

// The ACL and extended attributes of a file, as bytes, to compare.
std::string attributes_of(const std::string& path) {
    std::string out;
    for (const char* name : {"system.posix_acl_access", "system.posix_acl_default", "user.note"}) {
        char value[512];
        const ssize_t n = ::getxattr(path.c_str(), name, value, sizeof value);
        out += std::string(name) + "=" + (n < 0 ? std::string("-") : std::string(value, static_cast<std::size_t>(n))) + ";";
    }
    return out;
}

// Runs a shell command of the test's own set-up; a failure fails the test.
void sh(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

std::string quoted(const std::string& path) { return "'" + path + "'"; }

TEST(FileCommands, SaveKeepsWhoMayUseTheFile) {
    if (!is_root()) GTEST_SKIP() << "needs root to give files to another user";
    Folder dir;
    // An ACL entry for another user and an attribute of the user's own.
    const std::string shared = dir / "shared.vtj";
    put(shared, "old", 0640);
    sh("setfacl -m u:65534:rw " + quoted(shared) + " && setfattr -n user.note -v kept " + quoted(shared));
    const std::string before = attributes_of(shared);
    struct stat st_before, st;
    ::stat(shared.c_str(), &st_before);
    EXPECT_EQ(write(shared, "new"), "ok");
    ::stat(shared.c_str(), &st);
    EXPECT_EQ(slurp(shared), "new");
    EXPECT_EQ(attributes_of(shared), before);
    EXPECT_EQ(st.st_mode & 07777, st_before.st_mode & 07777);  // the group gains nothing

    // A folder whose default ACL would give the new file entries the old one lacked.
    const std::string inherit = dir / "inherit";
    fs::create_directory(inherit);
    sh("setfacl -d -m u:65534:rwx " + quoted(inherit));
    const std::string plain = inherit + "/plain.vtj";
    put(plain, "old", 0600);
    sh("setfacl -b " + quoted(plain));
    EXPECT_EQ(write(plain, "new"), "ok");
    EXPECT_EQ(attributes_of(plain), "system.posix_acl_access=-;system.posix_acl_default=-;user.note=-;");
    ::stat(plain.c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // Another user's file that anyone may write, in a folder that anyone may
    // write: the saver may change its content, not make it their own.
    const std::string theirs = dir / "theirs.vtj";
    put(theirs, "old", 0666);
    ASSERT_EQ(::chown(theirs.c_str(), 0, 0), 0);
    EXPECT_EQ(in_child(true, [&] { return write(theirs, "new by nobody"); }), "ok");
    ::stat(theirs.c_str(), &st);
    EXPECT_EQ(slurp(theirs), "new by nobody");
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0666u);

    // The saver's own file of a group the saver is not in keeps its group.
    const std::string group = dir / "group.vtj";
    put(group, "old", 0664);
    ASSERT_EQ(::chown(group.c_str(), kNobody, 0), 0);
    EXPECT_EQ(in_child(true, [&] { return write(group, "new"); }), "ok");
    ::stat(group.c_str(), &st);
    EXPECT_EQ(st.st_gid, 0u);
    EXPECT_EQ(slurp(group), "new");

    // The saver's own file stays theirs, replaced as usual.
    const std::string own = dir / "own.vtj";
    put(own, "old", 0644);
    ASSERT_EQ(::chown(own.c_str(), kNobody, kNobody), 0);
    EXPECT_EQ(in_child(true, [&] { return write(own, "new"); }), "ok");
    ::stat(own.c_str(), &st);
    EXPECT_EQ(st.st_uid, kNobody);
    EXPECT_EQ(slurp(own), "new");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"group.vtj", "inherit", "own.vtj", "shared.vtj", "theirs.vtj"}));
}

// What a save must leave alone when it fails.
struct FileState {
    std::string content;
    mode_t mode = 0;
    uid_t uid = 0;
    ino_t ino = 0;
    std::string attributes;
    bool operator==(const FileState&) const = default;
};

std::ostream& operator<<(std::ostream& out, const FileState& f) {
    return out << f.content.size() << " bytes, mode " << std::oct << f.mode << std::dec << ", uid " << f.uid
               << ", inode " << f.ino << ", " << f.attributes;
}

FileState state_of(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return {slurp(path), st.st_mode & 07777, st.st_uid, st.st_ino, attributes_of(path)};
}

enum class Layout { hard_link, no_free_inode, unwritable_folder, sticky_folder };

struct InPlaceRow {
    const char* name;
    Layout layout;
    std::size_t new_size;
    bool fits;
};

// Where the file cannot be replaced, it is written in place, in a tmpfs of
// 64 KiB that the old 30,000 bytes half fill: a new content that the free
// space cannot hold is refused before any byte changes, under every name of
// the file; one that fits replaces the old whole, at its own length.
TEST(FileCommands, InPlaceWriteReservesItsLengthFirst) {
    if (!is_root()) GTEST_SKIP() << "needs root to mount a small tmpfs";
    const std::vector<InPlaceRow> rows = {
        {"hard link, too large", Layout::hard_link, 100000, false},
        {"hard link, grows", Layout::hard_link, 40000, true},
        {"hard link, shrinks", Layout::hard_link, 1000, true},
        {"no free inode, too large", Layout::no_free_inode, 100000, false},
        {"no free inode, grows", Layout::no_free_inode, 40000, true},
        {"unwritable folder, too large", Layout::unwritable_folder, 100000, false},
        {"unwritable folder, grows", Layout::unwritable_folder, 40000, true},
        {"sticky folder of another user, too large", Layout::sticky_folder, 100000, false},
        {"sticky folder of another user, shrinks", Layout::sticky_folder, 1000, true},
    };
    std::string old_content(30000, '\0');
    for (std::size_t i = 0; i < old_content.size(); ++i) old_content[i] = static_cast<char>('a' + i % 26);
    for (const auto& row : rows) {
        Folder dir;
        const std::string mnt = dir / "mnt";
        fs::create_directory(mnt);
        const std::string report = in_child(false, [&]() -> std::string {
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k,nr_inodes=64,mode=0777") != 0)
                return std::string("mount failed: ") + std::strerror(errno);
            const std::string folder = row.layout == Layout::unwritable_folder ? mnt + "/locked"
                                       : row.layout == Layout::sticky_folder   ? mnt + "/sticky"
                                                                               : mnt;
            if (folder != mnt) ::mkdir(folder.c_str(), 0777);
            const std::string path = folder + "/figure.vtj";
            put(path, old_content, 0666);
            if (std::system(("setfacl -m u:1234:r " + quoted(path) + " && setfattr -n user.note -v kept " +
                             quoted(path)).c_str()) != 0)
                return "setfacl or setfattr failed";
            if (row.layout == Layout::hard_link) ::link(path.c_str(), (mnt + "/second.vtj").c_str());
            if (row.layout == Layout::no_free_inode)
                for (int i = 0; ::close(::open((mnt + "/fill" + std::to_string(i)).c_str(), O_CREAT | O_WRONLY, 0644)) == 0; ++i) {
                }
            if (row.layout == Layout::unwritable_folder) ::chmod(folder.c_str(), 0555);
            if (row.layout == Layout::sticky_folder) ::chmod(folder.c_str(), 01777);
            const bool as_nobody = row.layout == Layout::unwritable_folder || row.layout == Layout::sticky_folder;
            const FileState before = state_of(path);
            auto names_in = [&] { return std::distance(fs::directory_iterator(folder), fs::directory_iterator()); };
            const auto names = names_in();
            if (as_nobody && !become_nobody()) return "could not become nobody";
            std::string new_content(row.new_size, 'N');
            const std::string answer = write(path, new_content);
            FileState after = state_of(path);
            FileState expected = before;
            if (row.fits) expected.content = new_content;
            std::string out;
            if (answer != (row.fits ? "ok" : "No space left on device (os error 28)")) out += "answer: " + answer + "; ";
            if (!(after == expected)) {
                std::ostringstream o;
                o << "file: " << after << " instead of " << expected << "; ";
                out += o.str();
            }
            if (row.layout == Layout::hard_link && slurp(mnt + "/second.vtj") != expected.content)
                out += "the second name differs; ";
            if (names_in() != names)
                out += "a file was left or lost; ";
            return out.empty() ? "as expected" : out;
        });
        EXPECT_EQ(report, "as expected") << row.name;
    }
}

}  // namespace
