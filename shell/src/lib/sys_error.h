// The program's parts name the window shell's one system error text as their own.
#pragma once

#include "wshell/sys_error.h"

namespace vlt {
using wshell::system_error_text;
}  // namespace vlt
