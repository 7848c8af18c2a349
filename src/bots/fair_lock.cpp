#include "bots/fair_lock.hpp"

namespace vorlane {

void FairLock::lock() {
    std::unique_lock guard(mutex_);
    const std::uint64_t ticket = next_ticket_++;
    turn_changed_.wait(guard, [&] { return serving_ == ticket; });
}

void FairLock::unlock() {
    {
        std::lock_guard guard(mutex_);
        ++serving_;
    }
    turn_changed_.notify_all();
}

}  // namespace vorlane
