#pragma once

#include <algorithm>
#include <chrono>

namespace vorlane {

// A moment after which an operation gives up, measured on the monotonic clock.
class Deadline {
public:
    explicit Deadline(std::chrono::milliseconds from_now) : end_(std::chrono::steady_clock::now() + from_now) {}

    // Milliseconds left, rounded up, for `poll`; 0 once the moment has passed.
    int poll_timeout() const {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end_ - std::chrono::steady_clock::now());
        return left.count() <= 0 ? 0 : static_cast<int>(std::min<long long>(left.count(), 1'000'000'000));
    }

private:
    std::chrono::steady_clock::time_point end_;
};

}  // namespace vorlane
