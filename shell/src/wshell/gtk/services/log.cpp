// Records that pages write through "log:log".
#include "../../logging.h"
#include "common.h"
#include "../../services/services.h"
#include "../../services/log/rules.h"

namespace wshell::gtk {

Service log_service() {
    Service s;
    s.name = "log";
    s.operations["log"] = with_args([](App&, Invoke& call, const services::json& args) {
        auto record = services::log::parse_log(args);
        if (!record) return call.responder.reject(record.error());
        const auto& r = *record;
        // A missing location is passed as nullopt, not as an empty string. The view points into
        // `record`, which lives until this handler returns.
        logging::page_record(r.level, r.message,
                             r.location ? std::optional<std::string_view>(*r.location) : std::nullopt);
        // Nothing to report back: null tells the page the record was handed over.
        call.responder.resolve("null");
    });
    return s;
}

}  // namespace wshell::gtk
