#include "support/task_limit.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

namespace vorlane::testing {
namespace {

namespace fs = std::filesystem;

bool write_text(const fs::path& file, const std::string& text) {
    const UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CLOEXEC));
    return fd && ::write(fd.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

std::string read_text(const fs::path& file) {
    std::ifstream in(file);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

struct PidsHierarchy {
    fs::path root;
    fs::path own_group;
};

// The pids controller of cgroups v1 (its own hierarchy), or v2 (the unified one) where the root group
// already hands it to its children: enabling it there would change the machine for every process.
std::optional<PidsHierarchy> pids_hierarchy() {
    std::ifstream lines("/proc/self/cgroup");
    std::optional<std::string> v1, v2;
    for (std::string line; std::getline(lines, line);) {
        const auto first = line.find(':');
        const auto second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        const auto controllers = line.substr(first + 1, second - first - 1);
        if (controllers == "pids") v1 = line.substr(second + 1);
        if (controllers.empty()) v2 = line.substr(second + 1);
    }
    if (v1 && fs::exists("/sys/fs/cgroup/pids/cgroup.procs")) {
        return PidsHierarchy{"/sys/fs/cgroup/pids", fs::path("/sys/fs/cgroup/pids") / v1->substr(1)};
    }
    std::istringstream delegated(read_text("/sys/fs/cgroup/cgroup.subtree_control"));
    for (std::string controller; v2 && delegated >> controller;) {
        if (controller == "pids") return PidsHierarchy{"/sys/fs/cgroup", fs::path("/sys/fs/cgroup") / v2->substr(1)};
    }
    return std::nullopt;
}

// The watcher, in the child of a fork of a process that runs other threads: system calls only. It
// leaves the test's session and its output, waits until the other end of `pipe` closes (the test
// process has removed the group, or has ended however it ended), then removes the group once the tasks
// in it (engines that the test started) have ended too, within a minute.
[[noreturn]] void watch(int pipe, const char* group) {
    ::setsid();
    ::close_range(0, pipe - 1, 0);
    ::close_range(pipe + 1, ~0U, 0);
    for (char byte = 0;;) {
        const ssize_t count = ::read(pipe, &byte, 1);
        if (count == 0 || (count < 0 && errno != EINTR)) break;
    }
    const timespec pause{0, 100'000'000};
    for (int tries = 0; tries < 600 && ::rmdir(group) != 0 && errno == EBUSY; ++tries) ::nanosleep(&pause, nullptr);
    ::_exit(0);
}

}  // namespace

std::unique_ptr<TaskLimit> TaskLimit::enter(std::optional<int> spare) {
    const auto hierarchy = pids_hierarchy();
    if (!hierarchy) return nullptr;
    const auto group = hierarchy->root / ("vorlane-task-limit-" + std::to_string(::getpid()));
    if (::mkdir(group.c_str(), 0755) != 0) return nullptr;
    std::unique_ptr<TaskLimit> limit(new TaskLimit(hierarchy->own_group, group));
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) return nullptr;
    const UniqueFd watcher_end(pipe[0]);
    limit->watcher_pipe_ = UniqueFd(pipe[1]);
    const std::string group_text = group.string();
    limit->watcher_ = ::fork();
    if (limit->watcher_ == 0) watch(pipe[0], group_text.c_str());
    if (limit->watcher_ < 0) return nullptr;
    if (!write_text(group / "pids.max", "max") || !write_text(group / "cgroup.procs", std::to_string(::getpid()))) {
        return nullptr;
    }
    const int allowed = spare ? std::stoi(read_text(group / "pids.current")) + *spare : 0;
    if (!write_text(group / "pids.max", std::to_string(allowed))) return nullptr;
    return limit;
}

TaskLimit::~TaskLimit() {
    write_text(own_group_ / "cgroup.procs", std::to_string(::getpid()));
    ::rmdir(group_.c_str());
    watcher_pipe_ = UniqueFd();
    if (watcher_ > 0) ::waitpid(watcher_, nullptr, 0);
}

bool can_start_a_thread() {
    try {
        std::thread([] {}).join();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

}  // namespace vorlane::testing
