#include "resources.h"

#include <nlohmann/json.hpp>

#include "wshell.h"

namespace wshell {

std::uint32_t ResourceTable::add(std::shared_ptr<Resource> resource) {
    std::lock_guard lock(mutex_);
    const std::uint32_t id = next_++;
    table_[id] = std::move(resource);
    return id;
}

std::shared_ptr<Resource> ResourceTable::find(std::uint32_t id) {
    std::lock_guard lock(mutex_);
    const auto it = table_.find(id);
    return it == table_.end() ? nullptr : it->second;
}

bool ResourceTable::close(std::uint32_t id) {
    std::shared_ptr<Resource> gone;  // released outside the lock
    std::lock_guard lock(mutex_);
    const auto it = table_.find(id);
    if (it == table_.end()) return false;
    gone = std::move(it->second);
    table_.erase(it);
    return true;
}

std::optional<std::uint32_t> resource_id(const Invoke& call, std::string& error) {
    const auto args = nlohmann::json::parse(call.body.empty() ? "{}" : call.body, nullptr, false);
    const auto it = args.is_object() ? args.find("rid") : args.end();
    if (call.raw_bytes || it == args.end() || !it->is_number_unsigned() || it->get<std::uint64_t>() > UINT32_MAX) {
        error = "`" + call.name + "` needs the resource number `rid`";
        return std::nullopt;
    }
    return it->get<std::uint32_t>();
}

Service resources_service() {
    Service s;
    s.name = "resources";
    s.operations["close"] = [](App& app, Invoke& call) {
        std::string error;
        const auto id = resource_id(call, error);
        if (!id) return call.responder.reject(error);
        if (!app.resources().close(*id)) return call.responder.reject("no resource numbered " + std::to_string(*id));
        call.responder.resolve("null");
    };
    return s;
}

}  // namespace wshell
