/*
 * Checks that FairLock serves waiting threads in their order of arrival. The main thread holds the
 * lock while six threads queue one by one, and each must show in waiting() before the next starts.
 * After the release, the recorded order must be 0 to 5 and no waiter may remain.
 */
#include "bots/fair_lock.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace vorlane {
namespace {

TEST(FairLock, ServesWaitersInTheOrderTheyCame) {
    FairLock lock;
    std::mutex order_mutex;
    std::vector<int> order;
    std::vector<std::thread> waiters;
    lock.lock();
    for (int arrival = 0; arrival < 6; ++arrival) {
        waiters.emplace_back([&, arrival] {
            std::lock_guard held(lock);
            std::lock_guard guard(order_mutex);
            order.push_back(arrival);
        });
        while (lock.waiting() != static_cast<std::size_t>(arrival) + 1) std::this_thread::yield();
    }
    lock.unlock();
    for (auto& waiter : waiters) waiter.join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(lock.waiting(), 0u);
}

}  // namespace
}  // namespace vorlane
