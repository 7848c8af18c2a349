#pragma once

#include <exception>
#include <mutex>
#include <utility>

namespace vorlane {

// A value behind a blocking lock that becomes unusable for good once a holder fails (leaves by an
// exception) while holding it: the value may then be half-changed, so nobody may use it again.
template <class T>
class Guarded {
    struct Key {
        explicit Key() = default;
    };

public:
    class Access {
    public:
        explicit operator bool() const { return !owner_->unusable_; }
        T& operator*() const { return owner_->value_; }
        T* operator->() const { return &owner_->value_; }

        ~Access() {
            if (std::uncaught_exceptions() > exceptions_on_entry_) owner_->unusable_ = true;
        }
        Access(const Access&) = delete;
        Access& operator=(const Access&) = delete;
        Access(Access&& other) noexcept = delete;

        // Only a Guarded can name its key, so only a Guarded can make an access.
        Access(Key, Guarded& owner)
            : owner_(&owner), lock_(owner.mutex_), exceptions_on_entry_(std::uncaught_exceptions()) {}

    private:
        Guarded* owner_;
        std::unique_lock<std::mutex> lock_;
        int exceptions_on_entry_;
    };

    template <class... Args>
    explicit Guarded(Args&&... args) : value_(std::forward<Args>(args)...) {}

    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    // Waits for the lock. The access tests false when the lock has become unusable; the value must
    // then not be touched.
    Access lock() { return Access(Key{}, *this); }

    bool unusable() {
        std::lock_guard guard(mutex_);
        return unusable_;
    }

private:
    std::mutex mutex_;
    bool unusable_ = false;
    T value_;
};

}  // namespace vorlane
