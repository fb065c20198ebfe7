// The ten commands that pages call on the shell: the dispatcher, the three
// process commands (get_platform, new_instance, shell_log) and the hand-off of
// the six file commands to the worker pool.
#pragma once

#include <string>
#include <string_view>

#include "wshell/wshell.h"

namespace vlt {

// The platform name that get_platform answers, fixed when the program is built.
#if defined(_WIN32)
inline constexpr std::string_view kPlatformName = "windows";
#elif defined(__APPLE__)
inline constexpr std::string_view kPlatformName = "macos";
#else
inline constexpr std::string_view kPlatformName = "linux";
#endif

// Handles a call whose name is one of the ten (compared exactly) and answers
// it: the four small commands at once, the six file commands from a task on
// the worker pool, which receives the whole call. Any other name: false, and
// the call is left unanswered for the shell to reject.
bool command_handler(wshell::App& app, wshell::Invoke& call);

// Reads this executable's path once, at start-up: once an update has replaced
// the file, the system's link reads "<path> (deleted)", and new_instance must
// still find the program.
void remember_executable_path();

}  // namespace vlt
