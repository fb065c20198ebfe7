// An input stream over bytes that gives their memory back to the system as
// the engine reads them, so that a large answer is not held twice: once here
// and once in what the engine has taken of it.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <vector>

namespace wshell::gtk {

// A new stream (full reference) that owns the bytes.
GInputStream* releasing_input_stream(std::vector<std::uint8_t> bytes);

}  // namespace wshell::gtk
