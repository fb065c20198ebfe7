/*
 * Runs queued tasks on a fixed set of threads, taking them in first-in, first-out order. Spawning
 * and stopping change the queue and the stop flag under one mutex and then signal the workers
 * waiting on it.
 */
#include "runtime.h"

#include <algorithm>
#include <cstdio>
#include <exception>

namespace wshell {

TaskPool::TaskPool(std::size_t threads) {
    if (threads == 0) threads = std::max(2u, std::thread::hardware_concurrency());
    threads_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

TaskPool::~TaskPool() {
    {
        // Set under the mutex, so that a worker between its check and its sleep cannot miss the
        // wake-up.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
}

void TaskPool::spawn(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void TaskPool::work() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // The queue is empty here only when stopping, so tasks already queued still run first.
            if (queue_.empty()) return;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        // A task owns its own error handling; one that throws anyway must not
        // take the pool down with it.
        try {
            // Runs unlocked, so a task may itself call spawn.
            task();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "tâche abandonnée : %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "tâche abandonnée\n");
        }
    }
}

}  // namespace wshell
