#pragma once

#include <functional>
#include <string_view>

#include "shell/managed_state.hpp"

namespace vorlane::shell {

// What the program's own code may ask of the desktop framework, from any thread.
class AppHandle {
public:
    virtual ~AppHandle() = default;

    ManagedState& managed() { return managed_; }

    // Asks the event loop to end; the process then exits with `code` after the exit handler ran.
    virtual void exit(int code) = 0;
    // Asks the event loop to end and the program to start again once this process has gone.
    virtual void restart() = 0;
    // Sends an event with a JSON payload to the page.
    virtual void emit(std::string_view event, std::string_view payload_json) = 0;
    // Runs `task` on the worker threads; nobody waits for it. False, with the task dropped unrun, when
    // the system refused the thread that it needed.
    [[nodiscard]] virtual bool spawn(std::function<void()> task) = 0;

private:
    ManagedState managed_;
};

}  // namespace vorlane::shell
