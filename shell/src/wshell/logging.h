// The logging service of the window shell: one process-wide logger, configured
// once at start-up by the program (off, a rotating debug file, or a named
// file), written by the shell's own parts and by pages through the service
// operation "log:log".
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace wshell::logging {

enum class Level { Off = 0, Error, Warn, Info, Debug, Trace };

// The target of the updater service's own records.
inline constexpr std::string_view kUpdaterTarget = "updater";
// The target of records sent by pages ("webview::<location>" with a location).
inline constexpr std::string_view kWebviewTarget = "webview";

// "veltrisca.log" in a folder, rotated before a write would take it past
// max_bytes; `keep` files at most (the current one included). A record longer
// than max_bytes is cut to fit. The file is created 0600 and written only when
// it is a regular file of this user reached without a link.
struct FolderOutput {
    std::string folder;
    std::string base_name = "veltrisca";
    std::uint64_t max_bytes = 1'000'000;
    int keep = 2;
};

// A file the program opened (for appending); the logger owns the descriptor
// from then on. No size limit.
struct FdOutput {
    int fd = -1;
    std::string separator = "\n";
};

struct Config {
    Level level = Level::Off;
    // A target's level also covers its "::" children; the longest match wins.
    std::vector<std::pair<std::string, Level>> targets;
    std::variant<std::monostate, FolderOutput, FdOutput> output;
};

// Replaces the configuration (start-up calls it once; tests may again).
void configure(Config config);

// Writes one record when the level of its target lets it through. Thread-safe;
// records made before configure() are written when it comes; nothing is
// written when logging is off.
void record(Level level, std::string_view target, std::string_view message);

// A record sent by a page: target "webview", or "webview::" + location.
void page_record(Level level, std::string_view message, std::optional<std::string_view> location);

// The pure rules, exposed for tests.
Level level_for(const Config& config, std::string_view target);
bool passes(Level record_level, Level allowed);
std::string_view level_name(Level level);
// "[YYYY-MM-DD][HH:MM:SS][target][LEVEL] message", time in UTC, no separator.
// One record is one line whatever its text holds: in the target and the
// message a line feed is written "\n", a carriage return "\r" and a
// backslash "\\"; a "]" in the target is written "%5D".
std::string format_line(std::chrono::system_clock::time_point when, std::string_view target, Level level,
                        std::string_view message);
// Name of the file that the one before the current one is kept under.
std::string rotated_name(const FolderOutput& out, int index);

}  // namespace wshell::logging
