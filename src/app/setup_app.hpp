#pragma once

#include "shell/desktop.hpp"
#include "support/result.hpp"

namespace vorlane {

// The setup hook, run once when the loop is ready: state, then the main window fitted to its monitor,
// the tray menu, the background tasks and the tray icon. A failure ends the program.
Status setup_app(shell::Desktop& app);

}  // namespace vorlane
