#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "support/unique_fd.hpp"

namespace vorlane::testing {

// This process in a pids cgroup of its own, which lets it start only so many more tasks (threads):
// cgroups v1, or v2 where the root group already hands the pids controller to its children. The test
// changes nothing else of the machine's groups. The group goes when this goes away, and also when the
// process ends in a crash: a watcher of its own session, started beside it, removes the group then.
class TaskLimit {
public:
    // Room for `spare` tasks more than the process has now; with no value, for none at all, however
    // many of its tasks end meanwhile. Nothing when no such group can be made here.
    static std::unique_ptr<TaskLimit> enter(std::optional<int> spare);
    ~TaskLimit();
    TaskLimit(const TaskLimit&) = delete;
    TaskLimit& operator=(const TaskLimit&) = delete;

    const std::filesystem::path& group() const { return group_; }

private:
    TaskLimit(std::filesystem::path own_group, std::filesystem::path group)
        : own_group_(std::move(own_group)), group_(std::move(group)) {}

    std::filesystem::path own_group_;  // where the process was, and goes back to
    std::filesystem::path group_;
    UniqueFd watcher_pipe_;  // its end tells the watcher that the group has gone or must go
    pid_t watcher_ = 0;
};

// Whether the process can start a thread now.
bool can_start_a_thread();

}  // namespace vorlane::testing
