// The asynchronous task runtime: a fixed pool of worker threads that runs
// work off the GTK main thread (the application keeps one for file commands
// and network work, one for asset requests). Pure C++ so that the program's
// rules can use it in tests.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace wshell {

class TaskPool {
public:
    explicit TaskPool(std::size_t threads = 0);  // 0: one per core, at least 2
    ~TaskPool();                                 // runs what is queued, then joins
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    void spawn(std::function<void()> task);

private:
    void work();
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace wshell
