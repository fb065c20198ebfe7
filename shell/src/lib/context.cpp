/*
 * Passes the built-in web archive to the generated function that assembles the context.
 */
#include "context.h"

#include "archive.h"

namespace vlt {

wshell::Context build_context() { return generated_context(builtin_archive()); }

}  // namespace vlt
