#pragma once

#include <string>
#include <vector>

namespace vlt {

// The process's arguments, program path first, as the system holds them
// (bytes that are not UTF-8 stay as they are).
std::vector<std::string> process_arguments();

// The working folder, or the empty text when it cannot be read.
std::string working_folder();

}  // namespace vlt
