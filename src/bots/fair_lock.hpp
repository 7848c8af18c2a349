#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

namespace vorlane {

// A lock that serves its waiters first come, first served: on release it is handed straight to the
// longest waiter, and only that waiter is woken. A waiter sleeps without holding any other lock, so a
// long holder (an engine exchange) never keeps a thread spinning or a plain mutex taken.
class FairLock {
public:
    FairLock() = default;
    FairLock(const FairLock&) = delete;
    FairLock& operator=(const FairLock&) = delete;

    void lock();
    void unlock();

    // How many callers wait for the lock at this moment.
    std::size_t waiting();

private:
    struct Waiter {
        std::condition_variable handed_over;
        bool granted = false;
    };

    std::mutex mutex_;
    bool held_ = false;
    std::deque<Waiter*> waiters_;
};

}  // namespace vorlane
