#include "support/task_pool.hpp"

#include <system_error>

namespace vorlane {

TaskPool::TaskPool(std::size_t max_workers, ThreadStarter start_thread)
    : max_workers_(max_workers), start_thread_(std::move(start_thread)) {
    workers_.reserve(max_workers_);  // a worker once started always finds its place
}

TaskPool::~TaskPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& worker : workers_) worker.join();
}

// The task goes to a worker sure to take it: an idle one, a new one, or, with the pool at its bound,
// the first to free itself.
bool TaskPool::spawn(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    if (idle_ <= queue_.size() && workers_.size() < max_workers_) {
        try {
            workers_.push_back(start_thread_([this] { work(); }));
        } catch (const std::system_error&) {
            return false;
        }
    }
    queue_.push_back(std::move(task));
    wake_.notify_one();
    return true;
}

void TaskPool::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        --idle_;
        if (queue_.empty()) return;  // stopping, and nothing left to run
        auto task = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        task();
        lock.lock();
    }
}

}  // namespace vorlane
