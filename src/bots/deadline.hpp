#pragma once

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace vorlane {

// A moment after which an operation gives up, measured on the monotonic clock, and, when given, a
// descriptor whose readiness makes it give up at once (the program's exit).
class Deadline {
public:
    explicit Deadline(std::chrono::milliseconds from_now, int give_up = -1)
        : end_(std::chrono::steady_clock::now() + from_now), give_up_(give_up) {}

    // Milliseconds left, rounded up, for `poll`; 0 once the moment has passed.
    int poll_timeout() const {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end_ - std::chrono::steady_clock::now());
        return left.count() <= 0 ? 0 : static_cast<int>(std::min<long long>(left.count(), 1'000'000'000));
    }

    enum class Wait { ready, passed, failed };
    // Waits until `fd` has one of `events` (or an error or hang-up), unless the moment passes or the
    // give-up descriptor becomes readable first.
    Wait wait(int fd, short events) const {
        for (;;) {
            const int timeout = poll_timeout();
            if (timeout == 0) return Wait::passed;
            pollfd ready[] = {{fd, events, 0}, {give_up_, POLLIN, 0}};
            const int count = ::poll(ready, 2, timeout);
            if (count < 0 && errno == EINTR) continue;
            if (count < 0) return Wait::failed;
            if (count == 0 || ready[1].revents != 0) return Wait::passed;
            return Wait::ready;
        }
    }

private:
    std::chrono::steady_clock::time_point end_;
    int give_up_;
};

}  // namespace vorlane
