/*
 * Numbers shared resources from one mutex-guarded map and counter; a lookup hands out shared
 * ownership, so closing a number spares a resource still in use.
 */
#include "resources.h"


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
    // Locals are destroyed in reverse order, so the mutex is free before `gone` drops its
    // reference.
    std::lock_guard lock(mutex_);
    const auto it = table_.find(id);
    if (it == table_.end()) return false;
    gone = std::move(it->second);
    table_.erase(it);
    return true;
}

}  // namespace wshell
