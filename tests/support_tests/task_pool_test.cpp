#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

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
            pool.spawn([&] {
                std::unique_lock lock(mutex);
                ++started;
                changed.notify_all();
                if (changed.wait_until(lock, deadline, [&] { return started == tasks; })) ++saw_all_started;
            });
        }
    }  // the pool waits for its tasks
    EXPECT_EQ(saw_all_started, tasks);
}

}  // namespace
}  // namespace vorlane
