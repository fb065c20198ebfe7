// The program's own process: its executable, its command line, its working
// folder, and starting a child. One home for each, for the commands, the
// single-instance guard and the services.
#pragma once

#include <string>
#include <vector>

namespace wshell {

// The process's arguments, program path first, as the system holds them
// (bytes that are not UTF-8 stay as they are).
std::vector<std::string> process_arguments();

// The working folder, or the empty text when it cannot be read.
std::string working_folder();

// This program's executable. Read once, on the first call, which start-up
// makes before anything else: once an update has replaced the file, the
// system's link would name the old one.
struct Executable {
    std::string path;  // empty when it could not be read
    int error = 0;     // errno of the failed read
};
const Executable& executable();

// The program's path from the system's link, without the mark " (deleted)"
// that the kernel adds when the file was replaced since the process started.
std::string executable_from_link(std::string link);

// Starts `args` (program path first) as a child with this process's working
// folder, environment and standard streams, and no other descriptor of it.
// The child is not waited for, but reaped when it ends. 0, or the errno.
int start_child(std::vector<std::string> args);

}  // namespace wshell
