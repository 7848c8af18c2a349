#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vorlane {

// What the page is told when the system refuses a thread that a command needed.
inline constexpr const char* too_many_tasks = "Trop de tâches en cours : réessayez dans un instant.";

// Worker threads for tasks that block only briefly (database, files): a task never waits on a person
// or an engine, it hands such a wait to the owner of what it waits for. A task goes to an idle worker,
// else to a new worker while fewer than the pool's bound run, else it waits in the queue for the first
// worker that frees itself. Idle workers are kept for the next tasks. Destroying the pool waits for
// the tasks already given to it.
class TaskPool {
public:
    // Far more than the tasks that run at once, and far fewer than a system's limit on tasks.
    static constexpr std::size_t default_max_workers = 64;

    // Starts the thread of a new worker; throws `std::system_error` when the system refuses one.
    using ThreadStarter = std::function<std::thread(std::function<void()>)>;

    explicit TaskPool(std::size_t max_workers = default_max_workers, ThreadStarter start_thread = start_std_thread);
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;
    ~TaskPool();

    // Gives `task` to the pool. False, with the task dropped unrun, when it needed a new worker and
    // the system refused the thread.
    [[nodiscard]] bool spawn(std::function<void()> task);

    static std::thread start_std_thread(std::function<void()> body) { return std::thread(std::move(body)); }

private:
    void work();

    const std::size_t max_workers_;
    const ThreadStarter start_thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    std::vector<std::thread> workers_;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

}  // namespace vorlane
