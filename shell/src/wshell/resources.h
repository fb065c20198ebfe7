// Native resources that the shell holds for a page (an offered update, for
// one), known to the page by a number; the page releases them with
// "resources:close". Thread-safe: services add and use them on the workers.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace wshell {

class Resource {
public:
    virtual ~Resource() = default;
};

class ResourceTable {
public:
    std::uint32_t add(std::shared_ptr<Resource> resource);
    // The resource of that number when it is one of type T.
    template <class T>
    std::shared_ptr<T> get(std::uint32_t id) {
        return std::dynamic_pointer_cast<T>(find(id));
    }
    // False when no resource has that number.
    bool close(std::uint32_t id);

private:
    std::shared_ptr<Resource> find(std::uint32_t id);
    std::mutex mutex_;
    std::map<std::uint32_t, std::shared_ptr<Resource>> table_;
    std::uint32_t next_ = 1;
};

}  // namespace wshell
