#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/app_handle.hpp"
#include "support/task_pool.hpp"

namespace vorlane::shell {

// An application without a window: tasks run on a worker pool, exit and restart requests and events
// are recorded. Serves the command layer where no display exists (tests, benchmarks).
class HeadlessApp final : public AppHandle {
public:
    void exit(int code) override;
    void restart() override;
    void emit(std::string_view event, std::string_view payload_json) override;
    bool spawn(std::function<void()> task) override { return tasks_.spawn(std::move(task)); }

    std::optional<int> exit_code() const;
    bool restart_requested() const;
    std::vector<std::pair<std::string, std::string>> events() const;

private:
    mutable std::mutex mutex_;
    std::optional<int> exit_code_;
    bool restart_requested_ = false;
    std::vector<std::pair<std::string, std::string>> events_;
    TaskPool tasks_;  // last, so that running tasks end before the rest goes away
};

}  // namespace vorlane::shell
