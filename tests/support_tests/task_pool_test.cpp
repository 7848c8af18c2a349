#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "support/task_pool.hpp"

namespace vorlane {
namespace {

TEST(TaskPool, NeverLetsABlockedTaskHoldOthersBack) {
    // Each task waits until all of them have started: this only ends if they all run at once.
    constexpr int tasks = 32;
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0;
    int finished = 0;
    {
        TaskPool pool;
        for (int i = 0; i < tasks; ++i) {
            pool.spawn([&] {
                std::unique_lock lock(mutex);
                ++started;
                changed.notify_all();
                changed.wait(lock, [&] { return started == tasks; });
                ++finished;
            });
        }
    }  // the pool waits for its tasks
    EXPECT_EQ(finished, tasks);
}

}  // namespace
}  // namespace vorlane
