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

bool TaskPool::spawn(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    return enqueue(Task{std::nullopt, std::move(task)});
}

bool TaskPool::spawn(const std::string& lane, std::function<void()> task) {
    std::lock_guard lock(mutex_);
    auto& tasks = lanes_[lane];
    if (tasks.admitted == lane_width) {
        tasks.held.push_back(std::move(task));
        return true;
    }
    if (!enqueue(Task{lane, std::move(task)})) {
        if (tasks.admitted == 0) lanes_.erase(lane);
        return false;
    }
    ++tasks.admitted;
    return true;
}

// Queues a task that may run now, with a worker sure to take it: an idle one, a new one, or, with the
// pool at its bound, the first to free itself. Called with the pool's lock held.
bool TaskPool::enqueue(Task task) {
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

// A task of `lane` has ended: the lane's next held task takes its place at the back of the queue, and
// the worker that ran the ended one is there to take it. Called with the pool's lock held.
void TaskPool::pass_turn(const std::string& lane) {
    const auto found = lanes_.find(lane);
    auto& tasks = found->second;
    if (tasks.held.empty()) {
        if (--tasks.admitted == 0) lanes_.erase(found);
        return;
    }
    queue_.push_back(Task{lane, std::move(tasks.held.front())});
    tasks.held.pop_front();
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
        task.run();
        lock.lock();
        if (task.lane) pass_turn(*task.lane);
    }
}

}  // namespace vorlane
