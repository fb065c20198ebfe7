#include "resources.h"

namespace wshell {

gtk::rules::Result<std::uint32_t> resource_id(const Invoke& call) {
    using Answer = gtk::rules::Result<std::uint32_t>;
    auto args = gtk::rules::object_args(call.name, call.body, call.raw_bytes);
    if (!args.value) return Answer::fail(args.error);
    const auto it = args.value->find("rid");
    if (it == args.value->end() || !it->is_number_unsigned() || it->get<std::uint64_t>() > UINT32_MAX)
        return Answer::fail(gtk::rules::invalid_argument(call.name, "rid", "a resource number"));
    return {it->get<std::uint32_t>(), {}};
}

Service resources_service() {
    Service s;
    s.name = "resources";
    s.operations["close"] = [](App& app, Invoke& call) {
        const auto id = resource_id(call);
        if (!id.value) return call.responder.reject(id.error);
        if (!app.resources().close(*id.value))
            return call.responder.reject("no resource numbered " + std::to_string(*id.value));
        call.responder.resolve("null");
    };
    return s;
}

}  // namespace wshell
