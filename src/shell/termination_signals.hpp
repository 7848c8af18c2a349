#pragma once

#include <vector>

#include "shell/app_handle.hpp"
#include "support/glib_handles.hpp"

namespace vorlane::shell {

// Turns the signals with which the system asks a program to end (SIGTERM at logout or shutdown, SIGHUP,
// SIGINT) into a quit with exit code 0, so that they take the program's own exit path. The watches
// end when the returned sources go away; `app` must outlive them.
std::vector<SourceId> quit_on_termination_signals(AppHandle& app);

}  // namespace vorlane::shell
