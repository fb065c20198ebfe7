// The page log's rules: a record that a page writes.
#pragma once

#include <optional>
#include <string>

#include "../rules.h"
#include "../../logging.h"

namespace wshell::services::log {

struct PageRecord {
    logging::Level level;
    std::string message;
    std::optional<std::string> location;
};
Result<PageRecord> parse_log(const json& args);

}  // namespace wshell::services::log
