#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "support/task_pool.hpp"

namespace vorlane {
namespace {

TEST(TaskPool, NeverLetsABlockedTaskHoldOthersBack) {
    // Each task waits until all of them have started: only a pool that runs them all at once lets
    // every one see that. A task gives up at a shared deadline, so a pool that holds tasks back fails
    // here instead of hanging.
    constexpr int tasks = 32;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0;
    int saw_all_started = 0;
    {
        TaskPool pool;
        for (int i = 0; i < tasks; ++i) {
            EXPECT_TRUE(pool.spawn([&] {
                std::unique_lock lock(mutex);
                ++started;
                changed.notify_all();
                if (changed.wait_until(lock, deadline, [&] { return started == tasks; })) ++saw_all_started;
            }));
        }
    }  // the pool waits for its tasks
    EXPECT_EQ(saw_all_started, tasks);
}

// A gate that tasks wait at until it opens.
class Gate {
public:
    void wait() {
        std::unique_lock lock(mutex_);
        opened_.wait(lock, [&] { return open_; });
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        opened_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

// Starts real threads until `allowed` have been started, then fails as a system at its limit does.
class LimitedStarter {
public:
    explicit LimitedStarter(int allowed) : allowed_(allowed) {}
    TaskPool::ThreadStarter starter() {
        return [this](std::function<void()> body) {
            std::lock_guard lock(mutex_);
            if (started_ == allowed_)
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            ++started_;
            return std::thread(std::move(body));
        };
    }
    int started() {
        std::lock_guard lock(mutex_);
        return started_;
    }

private:
    std::mutex mutex_;
    int allowed_;
    int started_ = 0;
};

TEST(TaskPool, PastItsBoundTasksWaitInTheQueueAndAllRun) {
    constexpr int tasks = 20;
    LimitedStarter threads(1000);
    Gate gate;
    std::mutex mutex;
    int ran = 0;
    {
        TaskPool pool(3, threads.starter());
        for (int i = 0; i < tasks; ++i) {
            EXPECT_TRUE(pool.spawn([&] {
                gate.wait();
                std::lock_guard lock(mutex);
                ++ran;
            }));
        }
        EXPECT_EQ(threads.started(), 3);
        gate.open();
    }
    EXPECT_EQ(ran, tasks);
    EXPECT_EQ(threads.started(), 3);
}

TEST(TaskPool, AThreadTheSystemRefusesIsARefusedTaskAndTheOthersStillRun) {
    LimitedStarter threads(2);
    Gate gate;
    std::mutex mutex;
    int ran = 0;
    const auto task = [&] {
        gate.wait();
        std::lock_guard lock(mutex);
        ++ran;
    };
    {
        TaskPool pool(8, threads.starter());
        EXPECT_TRUE(pool.spawn(task));
        EXPECT_TRUE(pool.spawn(task));
        EXPECT_FALSE(pool.spawn(task));  // both workers busy, and the system gives no third thread
        gate.open();
    }
    EXPECT_EQ(ran, 2);  // the refused task never runs; the others do
    EXPECT_EQ(threads.started(), 2);
}

}  // namespace
}  // namespace vorlane
