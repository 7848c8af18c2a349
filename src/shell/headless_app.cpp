/*
 * Records a windowless application's exit and restart requests and its emitted events under one
 * mutex, so callers on any thread can write them while tests read them back.
 */
#include "shell/headless_app.hpp"

namespace vorlane::shell {

void HeadlessApp::exit(int code) {
    std::lock_guard lock(mutex_);
    // The first exit code wins; later calls leave it unchanged.
    if (!exit_code_) exit_code_ = code;
}

void HeadlessApp::restart() {
    std::lock_guard lock(mutex_);
    restart_requested_ = true;
    // For example, exit(3) then restart() keeps the code 3 but still marks the restart.
    if (!exit_code_) exit_code_ = 0;
}

void HeadlessApp::emit(std::string_view event, std::string_view payload_json) {
    std::lock_guard lock(mutex_);
    events_.emplace_back(event, payload_json);
}

std::optional<int> HeadlessApp::exit_code() const {
    std::lock_guard lock(mutex_);
    return exit_code_;
}

bool HeadlessApp::restart_requested() const {
    std::lock_guard lock(mutex_);
    return restart_requested_;
}

std::vector<std::pair<std::string, std::string>> HeadlessApp::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

}  // namespace vorlane::shell
