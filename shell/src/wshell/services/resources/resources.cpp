/*
 * Lets a page release a resource by number: the `rid` argument is checked, then the table entry is
 * closed, and each outcome answers the call once.
 */
#include "resources.h"

namespace wshell {

Result<std::uint32_t> resource_id(const Invoke& call) {
    auto args = services::object_args(call.name, call.body, call.raw_bytes);
    if (!args) return args.failure();
    const auto it = args->find("rid");
    // Compared at 64 bits before narrowing: 4294967297 would otherwise become 1 and name another
    // resource. Negative and fractional numbers are not stored as unsigned.
    if (it == args->end() || !it->is_number_unsigned() || it->get<std::uint64_t>() > UINT32_MAX)
        return fail(services::invalid_argument(call.name, "rid", "a resource number"));
    return it->get<std::uint32_t>();
}

Service resources_service() {
    Service s;
    s.name = "resources";
    s.operations["close"] = [](App& app, Invoke& call) {
        const auto id = resource_id(call);
        if (!id) return call.responder.reject(id.error());
        if (!app.resources().close(*id)) return call.responder.reject("no resource numbered " + std::to_string(*id));
        call.responder.resolve("null");
    };
    return s;
}

}  // namespace wshell
