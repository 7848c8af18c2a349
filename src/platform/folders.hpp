#pragma once

#include <filesystem>
#include <string>

#include "support/result.hpp"

namespace vorlane::platform {

// The user's data folder: $XDG_DATA_HOME when it is absolute, else ~/.local/share.
Result<std::filesystem::path> user_data_dir();
// The user's configuration folder: $XDG_CONFIG_HOME when it is absolute, else ~/.config.
Result<std::filesystem::path> user_config_dir();
// The user's state folder: $XDG_STATE_HOME when it is absolute, else ~/.local/state.
Result<std::filesystem::path> user_state_dir();

// The absolute path that the running program's executable was installed under; after the file was
// replaced (an upgrade), the path of the new file. Fails when nothing is left at that path.
Result<std::filesystem::path> executable_path();

}  // namespace vorlane::platform
