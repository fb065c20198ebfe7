// Choosing the log output from the command line at start-up: a named file
// ("--log"), the debug file in the first usable folder ("--debug"), or off.
// Problems are French lines on the error stream and switch logging off.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "lib/command_line.h"
#include "wshell/logging.h"

namespace vlt {

inline constexpr const char* kLogFileName = "veltrisca.log";

// The folder (and missing parents) can be created or exists, and
// "veltrisca.log" in it opens for appending (created 0600 when missing),
// without following a symbolic link and without blocking, as a regular file of
// this user. The file is closed again at once.
bool is_usable_log_folder(const std::string& folder);

// Folders tried for the debug file, in order: the temporary folder (TMPDIR,
// else /tmp), then USERPROFILE when set, else HOME when set.
using GetEnv = std::function<std::optional<std::string>(const char*)>;
std::vector<std::string> debug_log_folders(const GetEnv& getenv);

// The logging configuration for a command line; `cwd` is the working folder
// read at start-up ("" when unreadable). Opens the named file itself; a FIFO
// or a socket is refused like a file that does not open.
wshell::logging::Config choose_log_config(const CommandLine& cl, const std::string& cwd,
                                          const std::vector<std::string>& debug_folders, std::ostream& err);

// Start-up's call: reads the environment, writes to std::cerr and configures
// the process-wide logger.
void configure_logging(const CommandLine& cl, const std::string& cwd);

}  // namespace vlt
