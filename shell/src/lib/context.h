// The application context of this executable, built once at start-up on the
// context thread.
#pragma once

#include "wshell/context.h"

namespace vlt {

struct ArchiveTables;

// Written by tools/gen_config.py from shell/config/, once per executable (see
// cmake/config.cmake): the configuration record, the archive handle, the
// default window icon, the package information and the permission tables.
wshell::Context generated_context(const ArchiveTables& archive);

// The generated context around this executable's built-in web archive.
wshell::Context build_context();

}  // namespace vlt
