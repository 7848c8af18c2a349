#pragma once

#include <functional>

namespace vorlane::shell {

// Runs `task` on the main thread's event loop; callable from any thread. On the thread running the loop
// it runs at once; elsewhere it waits for the loop, and never runs on the calling thread. A task still
// queued when the loop has ended never runs.
void run_on_main_thread(std::function<void()> task);

}  // namespace vorlane::shell
