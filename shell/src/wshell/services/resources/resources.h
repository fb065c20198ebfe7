// "resources": the page releases what the shell holds for it (an offered
// update, say) by its number.
#pragma once

#include <cstdint>

#include "../../wshell.h"
#include "../rules.h"

namespace wshell {

// The number `rid` that names one of the page's resources in a call's
// arguments.
Result<std::uint32_t> resource_id(const Invoke& call);

// "resources": close {rid}.
Service resources_service();

}  // namespace wshell
