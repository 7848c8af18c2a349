#include "bots/fair_lock.hpp"

namespace vorlane {

void FairLock::lock() {
    std::unique_lock guard(mutex_);
    if (!held_ && waiters_.empty()) {
        held_ = true;
        return;
    }
    Waiter waiter;
    waiters_.push_back(&waiter);
    waiter.handed_over.wait(guard, [&] { return waiter.granted; });
}

void FairLock::unlock() {
    std::lock_guard guard(mutex_);
    if (waiters_.empty()) {
        held_ = false;
        return;
    }
    Waiter* next = waiters_.front();
    waiters_.pop_front();
    next->granted = true;
    // Under the mutex: the waiter, which lives on its own stack, cannot leave before it is notified.
    next->handed_over.notify_one();
}

std::size_t FairLock::waiting() {
    std::lock_guard guard(mutex_);
    return waiters_.size();
}

}  // namespace vorlane
