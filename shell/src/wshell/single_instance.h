// Single running instance, keyed by the application identifier, over a Unix
// socket in the user's runtime folder. The process that holds the lock file
// is the primary and listens; a later launch hands its arguments (program
// path first) and working folder to it, waits for the acknowledgement,
// confirms it and ends with status 0; the primary delivers a launch only once
// it is confirmed, so a launch that gives up is never delivered. Only the same
// user can deliver a launch, and a launch goes only to a socket of the same
// user in a private folder. Plain POSIX and threads: no toolkit.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "wshell.h"

namespace wshell {

using SecondInstanceCallback = std::function<void(App&, std::vector<std::string> args, std::string cwd)>;

// The service "single-instance". Its init (once per process) either becomes
// the primary or hands this launch over and ends the process with status 0;
// when no guard can be had (no private folder, a launch over the size limit,
// a primary that does not answer in time) the process runs on its own.
// `callback` runs on the main loop (through App::run_on_main) for each later
// launch.
Service single_instance_service(std::string identifier, SecondInstanceCallback callback);
// The same, keyed by the identifier of the application's configuration.
Service single_instance_service(SecondInstanceCallback callback);

// Stops listening and frees the guard, so that a new process (a relaunch
// after an update) can become the primary. Safe to call more than once.
void release_single_instance();

namespace single_instance {

inline constexpr std::size_t kMaxMessage = 1 << 20;  // bytes of one launch, prefix included
inline constexpr std::chrono::milliseconds kHandOverTimeout{10'000};

struct Launch {
    std::vector<std::string> args;
    std::string cwd;
    // The launch's startup-notification id (DESKTOP_STARTUP_ID as it was
    // started), so that the primary may bring its window forward with it.
    std::string startup_id;
    bool operator==(const Launch&) const = default;
};

// While a second-instance callback runs on the main loop: the startup id of
// the launch it serves ("" when it had none); "" at any other time.
const std::string& current_startup_id();

// Length-prefixed binary framing, so that any bytes in any argument travel
// intact. decode takes the whole message, prefix included; nothing when it
// is malformed.
std::string encode(const Launch& launch);
std::optional<Launch> decode(std::string_view message);

// $XDG_RUNTIME_DIR when it names a folder, else /tmp/<identifier>-<uid>
// (created 0700, and never a link). The folder must be this user's with mode
// 0700; when it is not, nothing, with `problem` saying why (a French text).
std::optional<std::string> runtime_folder(const std::string& identifier, std::string& problem);
std::string socket_path(const std::string& folder, const std::string& identifier);

// Why a launch must not go to `socket` (a French text): its folder is not a
// private folder of this user, or the file there is not a socket of this
// user. Nothing when it may, or when nothing is there yet.
std::optional<std::string> untrusted_socket(const std::string& socket);

enum class Delivery { Acknowledged, NoPrimary, Dropped, TimedOut, Untrusted };
// One attempt to hand a launch to the process listening at `socket`; nothing
// is sent unless untrusted_socket accepts it and the listening process is
// this user's.
Delivery hand_over(const std::string& socket, const Launch& launch, std::chrono::milliseconds timeout);

enum class Role { Primary, HandedOver, Alone };
// What init does, short of ending the process: become the primary, or hand
// `self` over (retrying until the primary acknowledges or `timeout` passes;
// a primary that dies halfway leaves the guard to this process), or run
// alone when no guard can be had or the socket is not to be trusted, saying
// why on `err`.
Role acquire_or_hand_over(App& app, const std::string& identifier, SecondInstanceCallback callback,
                          const Launch& self, std::chrono::milliseconds timeout, std::ostream& err);

}  // namespace single_instance

}  // namespace wshell
