#include "shell/restart_handover.hpp"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "support/unique_fd.hpp"

namespace vorlane::shell {

namespace {

constexpr const char* predecessor_variable = "VORLANE_RESTARTED_FROM";

// The process id that the mark names, taken out of the environment; nothing without a readable mark.
std::optional<pid_t> take_predecessor_mark() {
    const char* mark = std::getenv(predecessor_variable);
    if (mark == nullptr) return std::nullopt;
    const std::string_view text(mark);
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
    const bool readable = error == std::errc() && end == text.data() + text.size() && pid > 1;
    ::unsetenv(predecessor_variable);
    return readable ? std::optional<pid_t>(pid) : std::nullopt;
}

// A descriptor that tells the end of the process `pid`, or an empty one. (Called through syscall: the
// C library's declaration of pidfd_open is not usable from C++ everywhere.)
UniqueFd open_process(pid_t pid) { return UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0U))); }

// Without a process descriptor: the parent has ended once this process has been handed to another.
void poll_parent_end(pid_t parent) {
    while (::getppid() == parent) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}  // namespace

GStrings successor_environment() {
    GStrings environment(g_get_environ());
    return GStrings(
        g_environ_setenv(environment.take(), predecessor_variable, std::to_string(::getpid()).c_str(), TRUE));
}

void wait_for_predecessor_end() {
    const auto predecessor = take_predecessor_mark();
    // Only the parent can be waited for safely: while it lives, its process id names no other process.
    if (!predecessor || ::getppid() != *predecessor) return;
    const UniqueFd parent = open_process(*predecessor);
    if (!parent) {
        poll_parent_end(*predecessor);
        return;
    }
    // Ended between the two looks: the descriptor may name a process that took the id since.
    if (::getppid() != *predecessor) return;
    // Readable once every thread of the process has ended, and its descriptors with them.
    pollfd ended{parent.get(), POLLIN, 0};
    while (::poll(&ended, 1, -1) < 0 && errno == EINTR) {
    }
}

}  // namespace vorlane::shell
