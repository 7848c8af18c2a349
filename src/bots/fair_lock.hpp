#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace vorlane {

// A lock that serves its waiters first come, first served. A waiter sleeps without holding any other
// lock, so a long holder (an engine exchange) never keeps a thread spinning or a plain mutex taken.
class FairLock {
public:
    FairLock() = default;
    FairLock(const FairLock&) = delete;
    FairLock& operator=(const FairLock&) = delete;

    void lock();
    void unlock();

private:
    std::mutex mutex_;
    std::condition_variable turn_changed_;
    std::uint64_t next_ticket_ = 0;
    std::uint64_t serving_ = 0;
};

}  // namespace vorlane
