// A value as compact JSON text. Text that is not UTF-8 (a file name, say) is
// written with replacement characters instead of throwing.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace wshell {

inline std::string json_text(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace wshell
