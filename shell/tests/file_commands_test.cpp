#include "lib/file_commands.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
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
    std::string error;
    const auto bytes = bytes_of(content);
    return vlt::write_file_bytes(path, bytes, error) ? "ok" : error;
}

bool is_root() { return ::geteuid() == 0; }

// Runs `body` in a forked child, as user 65534 when `unprivileged` and this
// process is root (so that permission bits count), and returns what it answered.
std::string in_child(bool unprivileged, const std::function<std::string()>& body) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return "pipe failed";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe_fds[0]);
        if (unprivileged && is_root()) {
            if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
                ::setresuid(kNobody, kNobody, kNobody) != 0)
                ::_exit(3);
        }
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
    };
    for (const auto& r : rows) {
        std::string error;
        auto bytes = vlt::read_file_bytes(r.arg, error);
        if (r.content) {
            ASSERT_TRUE(bytes) << r.name << ": " << error;
            EXPECT_EQ(std::string(bytes->begin(), bytes->end()), *r.content) << r.name;
        } else {
            EXPECT_FALSE(bytes) << r.name;
            EXPECT_EQ(error, r.error) << r.name;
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
    };
    for (const auto& [path, answer] : rows) {
        std::string error;
        auto size = vlt::read_file_size(path, error);
        EXPECT_EQ(size ? std::to_string(*size) : error, answer) << path;
    }
    std::string error;
    EXPECT_FALSE(vlt::read_file_bytes(big, error));
    EXPECT_EQ(error, "the file is too large to read (more than 1073741824 bytes)");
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
    // The file-size limit stops the write midway; the limit's signal is ignored
    // so that write() reports EFBIG.
    const std::string answer = in_child(false, [&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1000, 1000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        return write(path, std::string(5000, 'n'));
    });
    EXPECT_EQ(answer, "File too large (os error 27)");
    EXPECT_EQ(slurp(path), old_content);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"figure.vtj"});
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

}  // namespace
