#pragma once

#include "shell/desktop.hpp"

namespace vorlane {

// The program's entry: builds the application and runs its event loop; ends the process with the
// exit code (0 after a quit, a restart or a hand-over to the running instance; 101 after a fatal
// start-up failure).
[[noreturn]] void run_app(int argc, char** argv);

// Acts on the final exit event only: every engine is stopped and the settings database closed before
// the process ends or restarts.
void on_run_event(shell::AppHandle& app, shell::RunEvent event);

}  // namespace vorlane
