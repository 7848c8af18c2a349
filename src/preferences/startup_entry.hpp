#pragma once

#include <filesystem>

#include "support/result.hpp"

namespace vorlane {

// The start-up entry: the desktop session's autostart entry `Vorlane.desktop`, whose command line is
// the quoted path of this program.

// The quoted command line for `executable`, or "Chemin de démarrage invalide." when the path is not
// absolute or holds a character that an autostart entry cannot carry safely.
Result<std::string> startup_command_line(const std::filesystem::path& executable);

// Whether the entry exists and starts this very program.
Result<bool> read_windows_autostart();

// Creates or replaces the entry (true) or removes it (false).
Status set_windows_autostart(bool wanted);

}  // namespace vorlane
