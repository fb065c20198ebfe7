/*
 * Reads one log record from a page's arguments: a level given as a number or a name, a message
 * that must be present and an optional location. It returns at the first refused argument, so a
 * record is never handed back half filled.
 */
#include "rules.h"

namespace wshell::services::log {

Result<PageRecord> parse_log(const json& args) {
    constexpr std::string_view key = "log:log";
    const char* levels = "a level 1 to 5 or \"error\", \"warn\", \"info\", \"debug\", \"trace\"";
    // Info only fills the field; every path that returns a record sets the level.
    PageRecord record{logging::Level::Info, {}, {}};
    if (absent(args, "level")) return fail(invalid_argument(key, "level", levels));
    const json& level = args.at("level");
    static constexpr std::pair<std::string_view, logging::Level> names[] = {
        {"error", logging::Level::Error}, {"warn", logging::Level::Warn},   {"info", logging::Level::Info},
        {"debug", logging::Level::Debug}, {"trace", logging::Level::Trace},
    };
    if (level.is_number_integer()) {
        const auto n = level.get<long long>();
        if (n < 1 || n > 5) return fail(invalid_argument(key, "level", levels));
        // The range is checked first because the cast checks nothing; it needs the values of Level
        // to match 1 to 5.
        record.level = static_cast<logging::Level>(n);
    } else if (level.is_string()) {
        const auto text = level.get<std::string>();
        // Names match exactly, so "Warn" is refused.
        auto it = std::find_if(std::begin(names), std::end(names), [&](const auto& p) { return p.first == text; });
        if (it == std::end(names)) return fail(invalid_argument(key, "level", levels));
        record.level = it->second;
    } else {
        return fail(invalid_argument(key, "level", levels));
    }
    auto message = required_text(args, key, "message");
    if (!message) return message.failure();
    record.message = *std::move(message);
    auto location = optional_text(args, key, "location");
    if (!location) return location.failure();
    record.location = *std::move(location);
    return record;
}

}  // namespace wshell::services::log
