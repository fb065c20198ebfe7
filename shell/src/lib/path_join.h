// Joining a path to a base folder, without touching the disk: "." and ".."
// stay as they are. Both rule sets are here so that either can be tested;
// is_absolute/join use the rules of the platform the program is built for.
#pragma once

#include <string>
#include <string_view>

namespace vlt::path {

// POSIX: absolute means a leading "/".
bool is_absolute_posix(std::string_view p);
std::string join_posix(std::string_view base, std::string_view p);

// Windows: "\" and "/" both separate. Absolute means a drive with a root
// ("C:\x") or a network or device path ("\\server\share", "\\?\C:\x").
// A rooted path without a drive ("\x") keeps only the base's drive (or share);
// a drive without a root ("D:x") replaces the base.
bool is_absolute_windows(std::string_view p);
std::string join_windows(std::string_view base, std::string_view p);

// The build's rules (POSIX here).
bool is_absolute(std::string_view p);
std::string join(std::string_view base, std::string_view p);

}  // namespace vlt::path
