// Services that are registered for their place in the order, and the small
// read-only application queries.
#include "common.h"
#include "../../services/services.h"

namespace wshell::gtk {

Service fs_service() {
    Service s;
    s.name = "fs";
    return s;
}

Service app_service() {
    Service s;
    s.name = "app";
    auto answer = [](std::string Config::*field) {
        return with_args([field](App& app, Invoke& call, const services::json&) {
            call.responder.resolve(json_text(app.context().config.*field));
        });
    };
    s.operations["name"] = answer(&Config::product_name);
    s.operations["version"] = answer(&Config::version);
    s.operations["identifier"] = answer(&Config::identifier);
    return s;
}

}  // namespace wshell::gtk
