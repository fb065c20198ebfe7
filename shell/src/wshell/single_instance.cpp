#include "single_instance.h"
#include "fd.h"
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <system_error>
#include <thread>

namespace wshell {

namespace single_instance {

namespace {

using Clock = std::chrono::steady_clock;
constexpr char kMagic[4] = {'V', 'L', 'T', '1'};
// The primary answers a well-formed launch with kAck; the launch answers
// with kTaken and ends. The primary delivers only a launch whose kTaken came,
// so a launch that gives up before it (and then runs on its own) is never
// delivered as well.
constexpr char kAck = 'K';
constexpr char kTaken = 'T';
// How long the primary gives one connection for the whole exchange. Many
// connections are served at once, so a slow or idle one delays no other.
constexpr std::chrono::milliseconds kConnectionTimeout{2'000};
// Connections served at once; more wait in the listen backlog.
constexpr std::size_t kMaxConnections = 64;


void put_u32(std::string& out, std::size_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

bool get_u32(std::string_view& in, std::uint32_t& v) {
    if (in.size() < 4) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[i])) << (8 * i);
    in.remove_prefix(4);
    return true;
}

bool get_bytes(std::string_view& in, std::string& out) {
    std::uint32_t n;
    if (!get_u32(in, n) || n > in.size()) return false;
    out.assign(in.substr(0, n));
    in.remove_prefix(n);
    return true;
}

int remaining_ms(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// Waits for `events` on fd until the deadline; false on time-out or error.
bool wait_for(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        int r = ::poll(&p, 1, remaining_ms(deadline));
        if (r > 0) return true;
        if (r == 0 || errno != EINTR) return false;
    }
}

enum class Io { Ok, Closed, TimedOut };

Io read_exact(int fd, char* buf, std::size_t n, Clock::time_point deadline) {
    while (n > 0) {
        if (!wait_for(fd, POLLIN, deadline)) return Io::TimedOut;
        ssize_t r = ::recv(fd, buf, n, 0);
        if (r == 0) return Io::Closed;
        if (r < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return Io::Closed;
        }
        buf += r;
        n -= static_cast<std::size_t>(r);
    }
    return Io::Ok;
}

Io write_all(int fd, std::string_view data, Clock::time_point deadline) {
    while (!data.empty()) {
        if (!wait_for(fd, POLLOUT, deadline)) return Io::TimedOut;
        ssize_t r = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (r < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return Io::Closed;
        }
        data.remove_prefix(static_cast<std::size_t>(r));
    }
    return Io::Ok;
}

std::optional<sockaddr_un> unix_address(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return std::nullopt;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return addr;
}

std::string safe_name(const std::string& identifier) {
    std::string out;
    for (char c : identifier) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                  c == '-' || c == '_';
        out += ok ? c : '_';
    }
    return out.empty() ? "app" : out;
}

// A folder of this user that no one else may enter (mode 0700). Under /tmp
// it must not be a link either: anyone can make one there.
bool is_private_folder(const std::string& path, bool follow_link) {
    struct stat st{};
    int r = follow_link ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    return r == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 07777) == 0700;
}

std::string not_private(const std::string& folder) {
    return "le dossier " + folder + " n'est pas un dossier privé de cet utilisateur (mode 0700)";
}

std::string parent_folder(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The primary's side: the listening socket, the lock that makes it the
// primary, and the thread that takes launches.
struct Guard {
    std::mutex mutex;
    bool active = false;
    Fd lock, listener, wake_read, wake_write;
    std::string socket;
    std::thread thread;
};

Guard& guard() {
    // Never destroyed: the listener may still run while the process exits.
    static Guard* g = new Guard;
    return *g;
}

std::string& startup_id() {
    static std::string id;  // main thread only
    return id;
}

void deliver(App& app, const SecondInstanceCallback& callback, Launch launch) {
    app.run_on_main([&app, callback, l = std::move(launch)]() mutable {
        struct Scope {
            explicit Scope(std::string id) { startup_id() = std::move(id); }
            ~Scope() { startup_id().clear(); }
        } scope(std::move(l.startup_id));
        callback(app, std::move(l.args), std::move(l.cwd));
    });
}

// One launch being taken: its message as it arrives, then, acknowledged,
// the launch waiting for its kTaken.
struct Connection {
    Fd fd;
    Clock::time_point deadline;
    std::string message;
    std::optional<Launch> launch;
    bool done = false;
};

// Reads what arrived on a connection; false when it is settled.
bool step(Connection& c, App& app, const SecondInstanceCallback& callback) {
    if (c.launch) {
        char answer = 0;
        ssize_t n = ::recv(c.fd.get(), &answer, 1, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
        if (n == 1 && answer == kTaken) deliver(app, callback, std::move(*c.launch));
        return false;
    }
    char buf[64 * 1024];
    ssize_t n = ::recv(c.fd.get(), buf, sizeof buf, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (n <= 0) return false;
    c.message.append(buf, static_cast<std::size_t>(n));
    if (c.message.size() < 4) return true;
    std::string_view view(c.message);
    std::uint32_t size;
    get_u32(view, size);
    if (size > kMaxMessage - 4 || c.message.size() > 4 + std::size_t{size}) return false;
    if (c.message.size() < 4 + std::size_t{size}) return true;
    auto launch = decode(c.message);
    if (!launch || ::send(c.fd.get(), &kAck, 1, MSG_NOSIGNAL | MSG_DONTWAIT) != 1) return false;
    c.launch = std::move(*launch);
    std::string().swap(c.message);
    return true;
}

// The connection's time is up. An acknowledged launch may have sent its
// kTaken just now: shutting the reading side makes any later one fail on the
// launch's side, so what is queued now decides, once and for both.
void expire(Connection& c, App& app, const SecondInstanceCallback& callback) {
    if (!c.launch) return;
    ::shutdown(c.fd.get(), SHUT_RD);
    char answer = 0;
    if (::recv(c.fd.get(), &answer, 1, MSG_DONTWAIT) == 1 && answer == kTaken)
        deliver(app, callback, std::move(*c.launch));
}

void accept_one(int listener, std::vector<Connection>& connections) {
    Fd conn(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!conn) return;
    ucred cred{};
    socklen_t len = sizeof cred;
    // Same user only: another user's launch is closed unanswered.
    if (::getsockopt(conn.get(), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::geteuid()) return;
    connections.push_back({std::move(conn), Clock::now() + kConnectionTimeout, {}, std::nullopt});
}

void listen_loop(int listener, int wake, App& app, SecondInstanceCallback callback) {
    std::vector<Connection> connections;
    std::vector<pollfd> polled;
    for (;;) {
        polled.assign({{wake, POLLIN, 0}, {listener, 0, 0}});
        if (connections.size() < kMaxConnections) polled[1].events = POLLIN;
        int timeout = -1;
        for (const auto& c : connections) {
            polled.push_back({c.fd.get(), POLLIN, 0});
            int left = remaining_ms(c.deadline);
            timeout = timeout < 0 ? left : std::min(timeout, left);
        }
        if (::poll(polled.data(), polled.size(), timeout) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (polled[0].revents) return;
        const auto now = Clock::now();
        for (std::size_t i = 0; i < connections.size(); ++i) {
            auto& c = connections[i];
            try {
                if (polled[i + 2].revents && !step(c, app, callback)) {
                    c.done = true;
                } else if (now >= c.deadline) {
                    expire(c, app, callback);
                    c.done = true;
                }
            } catch (...) {
                c.done = true;  // a launch that cannot be taken is dropped; the primary goes on
            }
        }
        std::erase_if(connections, [](const Connection& c) { return c.done; });
        if (polled[1].revents & POLLIN) {
            try {
                accept_one(listener, connections);
            } catch (...) {
            }
        }
    }
}

// Holding the lock: no other process can be listening, so whatever socket
// file is there was left by a process that ended.
bool become_primary(Fd lock, const std::string& path, App& app, SecondInstanceCallback callback) {
    auto addr = unix_address(path);
    if (!addr) return false;
    ::unlink(path.c_str());
    Fd sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!sock || ::bind(sock.get(), reinterpret_cast<sockaddr*>(&*addr), sizeof *addr) != 0) return false;
    ::chmod(path.c_str(), 0600);
    if (::listen(sock.get(), SOMAXCONN) != 0) return false;
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return false;
    Guard& g = guard();
    std::lock_guard hold(g.mutex);
    g.wake_read = Fd(pipe_fds[0]);
    g.wake_write = Fd(pipe_fds[1]);
    g.lock = std::move(lock);
    g.listener = std::move(sock);
    g.socket = path;
    try {
        g.thread = std::thread(listen_loop, g.listener.get(), g.wake_read.get(), std::ref(app), std::move(callback));
    } catch (const std::system_error&) {
        ::unlink(path.c_str());
        g.listener.reset();
        g.lock.reset();
        return false;
    }
    g.active = true;
    return true;
}

// A NUL-separated list as the process was started: the toolkit's start-up
// removes DESKTOP_STARTUP_ID from the live environment before init runs.
std::vector<std::string> read_proc_list(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> out;
    for (std::size_t start = 0; start < all.size();) {
        std::size_t end = all.find('\0', start);
        if (end == std::string::npos) end = all.size();
        out.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

Launch this_launch() {
    Launch self;
    self.args = process_arguments();
    for (const auto& entry : read_proc_list("/proc/self/environ")) {
        if (entry.rfind("DESKTOP_STARTUP_ID=", 0) == 0) {
            self.startup_id = entry.substr(19);
            break;
        }
    }
    self.cwd = working_folder();  // unreadable: an empty folder
    return self;
}

}  // namespace

const std::string& current_startup_id() { return startup_id(); }

std::string encode(const Launch& launch) {
    std::string payload(kMagic, 4);
    put_u32(payload, launch.args.size());
    for (const auto& a : launch.args) {
        put_u32(payload, a.size());
        payload += a;
    }
    put_u32(payload, launch.cwd.size());
    payload += launch.cwd;
    put_u32(payload, launch.startup_id.size());
    payload += launch.startup_id;
    std::string out;
    put_u32(out, payload.size());
    return out + payload;
}

std::optional<Launch> decode(std::string_view in) {
    std::uint32_t size, count;
    if (in.size() > kMaxMessage || !get_u32(in, size) || size != in.size()) return std::nullopt;
    if (in.substr(0, 4) != std::string_view(kMagic, 4)) return std::nullopt;
    in.remove_prefix(4);
    // Each argument takes at least its 4-byte length.
    if (!get_u32(in, count) || count > in.size() / 4) return std::nullopt;
    Launch out;
    out.args.resize(count);
    for (auto& a : out.args) {
        if (!get_bytes(in, a)) return std::nullopt;
    }
    if (!get_bytes(in, out.cwd) || !get_bytes(in, out.startup_id) || !in.empty()) return std::nullopt;
    return out;
}

std::optional<std::string> runtime_folder(const std::string& identifier, std::string& problem) {
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg) {
        struct stat st{};
        if (::stat(xdg, &st) == 0 && S_ISDIR(st.st_mode)) {
            if (is_private_folder(xdg, true)) return xdg;
            problem = not_private(xdg);
            return std::nullopt;
        }
    }
    std::string folder = "/tmp/" + safe_name(identifier) + "-" + std::to_string(::geteuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        const int e = errno;
        problem = "le dossier " + folder + " ne peut pas être créé (" + std::strerror(e) + ")";
        return std::nullopt;
    }
    if (!is_private_folder(folder, false)) {
        problem = not_private(folder);
        return std::nullopt;
    }
    return folder;
}

std::optional<std::string> untrusted_socket(const std::string& socket) {
    std::string folder = parent_folder(socket);
    if (!is_private_folder(folder, true)) return not_private(folder);
    struct stat st{};
    if (::lstat(socket.c_str(), &st) != 0) return std::nullopt;  // nothing there yet: no primary
    if (!S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid()) return socket + " n'est pas une socket de cet utilisateur";
    return std::nullopt;
}

std::string socket_path(const std::string& folder, const std::string& identifier) {
    return folder + "/" + safe_name(identifier) + ".sock";
}

Delivery hand_over(const std::string& socket, const Launch& launch, std::chrono::milliseconds timeout) {
    if (timeout.count() <= 0) return Delivery::TimedOut;
    if (untrusted_socket(socket)) return Delivery::Untrusted;
    auto deadline = Clock::now() + timeout;
    auto addr = unix_address(socket);
    if (!addr) return Delivery::NoPrimary;
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return Delivery::NoPrimary;
    // A full backlog makes connect wait; bound it like the rest.
    timeval tv{static_cast<time_t>(timeout.count() / 1000), static_cast<suseconds_t>((timeout.count() % 1000) * 1000)};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&*addr), sizeof *addr) != 0) {
        return errno == EAGAIN || errno == EINPROGRESS ? Delivery::TimedOut : Delivery::NoPrimary;
    }
    // The process listening there must be this user's too.
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::geteuid())
        return Delivery::Untrusted;
    Io w = write_all(fd.get(), encode(launch), deadline);
    if (w == Io::TimedOut) return Delivery::TimedOut;
    if (w == Io::Closed) return Delivery::Dropped;
    char ack = 0;
    switch (read_exact(fd.get(), &ack, 1, deadline)) {
        case Io::Ok: break;
        case Io::TimedOut: return Delivery::TimedOut;
        case Io::Closed: return Delivery::Dropped;
    }
    if (ack != kAck) return Delivery::Dropped;
    // Sent means taken: the primary delivers exactly when this byte reaches it
    // before it stops reading, and then this send cannot fail.
    if (::send(fd.get(), &kTaken, 1, MSG_NOSIGNAL) != 1) return Delivery::Dropped;
    return Delivery::Acknowledged;
}

Role acquire_or_hand_over(App& app, const std::string& identifier, SecondInstanceCallback callback,
                          const Launch& self, std::chrono::milliseconds timeout, std::ostream& err) {
    auto alone = [&err](const std::string& why) {
        err << "instance unique : " << why << " ; ce lancement s'ouvre seul\n";
        return Role::Alone;
    };
    std::string problem;
    auto folder = runtime_folder(identifier, problem);
    if (!folder) return alone(problem);
    std::string sock = socket_path(*folder, identifier);
    std::string lock_path = *folder + "/" + safe_name(identifier) + ".lock";
    Fd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!lock) {
        const int e = errno;
        return alone("le verrou " + lock_path + " ne s'ouvre pas (" + std::strerror(e) + ")");
    }
    // A launch too large for the primary to take runs on its own.
    bool can_hand_over = encode(self).size() <= kMaxMessage;
    auto deadline = Clock::now() + timeout;
    for (;;) {
        if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
            if (become_primary(std::move(lock), sock, app, std::move(callback))) return Role::Primary;
            return alone("la socket " + sock + " ne peut pas être mise à l'écoute");
        }
        if (!can_hand_over) return alone("ce lancement dépasse la taille qu'une instance en cours accepte");
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return alone("l'instance en cours n'a pas répondu à temps");
        switch (hand_over(sock, self, left)) {
            case Delivery::Acknowledged: return Role::HandedOver;
            case Delivery::Untrusted:
                return alone(untrusted_socket(sock).value_or(sock + " est tenue par un autre utilisateur"));
            case Delivery::TimedOut: return alone("l'instance en cours n'a pas répondu à temps");
            // Not listening yet, or died halfway: the lock tells which.
            case Delivery::NoPrimary:
            case Delivery::Dropped: break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace single_instance

void release_single_instance() {
    auto& g = single_instance::guard();
    std::lock_guard hold(g.mutex);
    if (!g.active) return;
    g.active = false;
    char wake = 1;
    (void)!::write(g.wake_write.get(), &wake, 1);
    if (g.thread.joinable()) g.thread.join();
    ::unlink(g.socket.c_str());
    g.listener.reset();
    g.wake_read.reset();
    g.wake_write.reset();
    g.lock.reset();
}

namespace {

// An empty identifier stands for the configuration's, known once the app is built.
Service make_service(std::string identifier, SecondInstanceCallback callback) {
    Service s;
    s.name = "single-instance";
    s.init = [identifier = std::move(identifier), callback = std::move(callback)](App& app) {
        using namespace single_instance;
        const std::string& id = identifier.empty() ? app.context().config.identifier : identifier;
        if (acquire_or_hand_over(app, id, callback, this_launch(), kHandOverTimeout, std::cerr) == Role::HandedOver) {
            std::fflush(nullptr);
            ::_exit(0);
        }
    };
    s.on_exit = [](App&) { release_single_instance(); };
    return s;
}

}  // namespace

Service single_instance_service(std::string identifier, SecondInstanceCallback callback) {
    return make_service(std::move(identifier), std::move(callback));
}

Service single_instance_service(SecondInstanceCallback callback) { return make_service({}, std::move(callback)); }

}  // namespace wshell
