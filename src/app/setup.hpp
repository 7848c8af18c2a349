#pragma once

#include <filesystem>

#include "shell/app_handle.hpp"
#include "support/result.hpp"

namespace vorlane {

// The data folder: the user's data folder joined with the application identifier.
Result<std::filesystem::path> data_folder();

// The steps of setup that come before the window: the data folder created with its parents, the
// settings database opened and migrated, the resource folder resolved, and `State` built and
// registered. The failure's text is the failing step's own.
Status setup_state(shell::AppHandle& app);

}  // namespace vorlane
