#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vorlane {

// What the page is told when the system refuses a thread that a command needed.
inline constexpr const char* too_many_tasks = "Trop de tâches en cours : réessayez dans un instant.";

// Worker threads for tasks that may block (database, keyring, engine pipes). A task goes to an idle
// worker, else to a new worker while fewer than the pool's bound run, else it waits in the queue for
// the first worker that frees itself. Idle workers are kept for the next tasks. Destroying the pool
// waits for the tasks already given to it.
//
// A task may belong to a lane (the tasks about one thing, which wait for the same locks): at most
// `lane_width` tasks of a lane are in the queue or running at once, and the lane's later tasks are
// held back, in order and without a worker, until one of those ends; tasks of other lanes and tasks
// without one never wait behind them.
//
// A queued task never stalls for good: a task waits only for locks held by running tasks or for
// outside parties (an engine's deadline, the keyring's prompt, which the exit gives up on), never for
// a task behind it in the queue or held back in a lane. A lane whose tasks wait for as long as a person
// leaves a prompt open holds `lane_width` workers at most, so the others still free theirs.
class TaskPool {
public:
    // Enough workers for every profile's engine at once beside the background tasks, and far fewer
    // than a system's limit on tasks.
    static constexpr std::size_t default_max_workers = 64;
    // A lane's tasks mostly wait for one another (one profile's engine slot), so running more of them
    // gains little; this few keeps a lane that waits on a person from taking the workers that every
    // other task needs, with room for a lane task that needs no lock beside one that waits.
    static constexpr std::size_t lane_width = 4;

    // Starts the thread of a new worker; throws `std::system_error` when the system refuses one.
    using ThreadStarter = std::function<std::thread(std::function<void()>)>;

    explicit TaskPool(std::size_t max_workers = default_max_workers, ThreadStarter start_thread = start_std_thread);
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;
    ~TaskPool();

    // Gives `task` to the pool. False, with the task dropped unrun, when it needed a new worker and
    // the system refused the thread.
    [[nodiscard]] bool spawn(std::function<void()> task);
    // The same for a task of `lane`; a task held back needs no worker of its own, so it is never refused.
    [[nodiscard]] bool spawn(const std::string& lane, std::function<void()> task);

    static std::thread start_std_thread(std::function<void()> body) { return std::thread(std::move(body)); }

private:
    struct Task {
        std::optional<std::string> lane;
        std::function<void()> run;
    };
    struct Lane {
        std::size_t admitted = 0;  // in the queue or running
        std::deque<std::function<void()>> held;
    };

    bool enqueue(Task task);
    void pass_turn(const std::string& lane);
    void work();

    const std::size_t max_workers_;
    const ThreadStarter start_thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> queue_;
    std::map<std::string, Lane> lanes_;
    std::vector<std::thread> workers_;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

}  // namespace vorlane
