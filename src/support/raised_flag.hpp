#pragma once

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "support/unique_fd.hpp"

namespace vorlane {

// A flag raised once and never lowered, that a `poll` can wait for beside its own descriptors: its
// descriptor becomes readable when the flag is raised and stays so. Without a descriptor (the system
// refused one) the flag still reads true, and a wait on it lasts as long as it would without it.
class RaisedFlag {
public:
    RaisedFlag() : signal_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

    void raise() {
        if (raised_.exchange(true) || !signal_) return;
        const std::uint64_t one = 1;
        (void)!::write(signal_.get(), &one, sizeof one);
    }
    bool raised() const { return raised_.load(); }
    // For `poll`: -1, which it passes over, when there is none.
    int descriptor() const { return signal_.get(); }

private:
    std::atomic<bool> raised_{false};
    UniqueFd signal_;
};

}  // namespace vorlane
