// The program's command line: file candidates, "--log PATH" / "--log=PATH"
// and "--debug". Arguments are raw bytes; nothing here needs them to be UTF-8.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vlt {

struct CommandLine {
    std::vector<std::string> file_args;  // every other argument, in order
    std::optional<std::string> log_path;
    bool debug = false;
};

// Takes the arguments with the program path first. Never fails.
CommandLine parse_command_line(const std::vector<std::string>& args);

}  // namespace vlt
