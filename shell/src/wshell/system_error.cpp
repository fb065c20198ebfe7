#include "system_error.h"

#include <cstring>

namespace wshell {

namespace {

// strerror_r comes in two forms (GNU returns the text, POSIX fills the
// buffer); overloads take whichever this C library has.
[[maybe_unused]] const char* message_of(const char* gnu_result, const char*) { return gnu_result; }
[[maybe_unused]] const char* message_of(int posix_result, const char* buffer) {
    return posix_result == 0 ? buffer : "Unknown error";
}

}  // namespace

std::string system_error_text(int code) {
    char buffer[256] = {};
    // In the process's locale, like every other message of the system.
    const char* message = message_of(strerror_r(code, buffer, sizeof buffer), buffer);
    return std::string(message) + " (os error " + std::to_string(code) + ")";
}

}  // namespace wshell
