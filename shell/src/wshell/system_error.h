#pragma once

#include <string>

namespace wshell {

// The one form of every error that comes from the operating system, in the
// program and in the window shell alike: the system's message for the code,
// " (os error ", the code and ")".
std::string system_error_text(int code);

}  // namespace wshell
