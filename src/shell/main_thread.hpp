#pragma once

#include <functional>

namespace vorlane::shell {

// Runs `task` soon on the main thread's event loop; callable from any thread. A task still queued
// when the loop has ended never runs.
void run_on_main_thread(std::function<void()> task);

}  // namespace vorlane::shell
