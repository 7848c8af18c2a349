#pragma once

#include "app/setup.hpp"
#include "shell/desktop.hpp"
#include "support/result.hpp"

namespace vorlane {

// The setup hook, run once when the loop is ready: state (from the settings that `settings` opens),
// then the main window fitted to its monitor, the tray menu, the background tasks and the tray icon.
// A failure ends the program.
Status setup_app(shell::Desktop& app, SettingsOpening& settings);

}  // namespace vorlane
