#pragma once

#include "shell/app_handle.hpp"
#include "support/result.hpp"

namespace vorlane {

// Starts the background tasks of setup, in order: the automatic start of marked bots, then the backup
// scheduler. Each runs detached on the worker threads; nobody waits for them. Fails when the system
// refuses their threads.
Status spawn_background_tasks(shell::AppHandle& app);

// The exit path: stops every engine and returns once each has ended. Runs on the main thread after the
// event loop has ended.
void stop_engines_at_exit(shell::AppHandle& app);

// The last step of the exit path, after the engines: closes the settings database so that its file
// holds everything on its own when the process ends or restarts.
void close_databases_at_exit(shell::AppHandle& app);

}  // namespace vorlane
