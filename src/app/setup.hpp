#pragma once

#include <filesystem>
#include <future>

#include "shell/app_handle.hpp"
#include "support/result.hpp"
#include "support/sqlite.hpp"

namespace vorlane {

// The data folder: the user's data folder joined with the application identifier.
Result<std::filesystem::path> data_folder();

// The data folder and the settings database, opened and migrated.
struct OpenedSettings {
    std::filesystem::path data_dir;
    sqlite::Connection connection;
};

// The steps of setup that need neither the window nor the main thread, in their order: the data
// folder created with its parents, a pending restore applied, the settings database opened and
// migrated. The failure's text is the failing step's own.
Result<OpenedSettings> open_settings();

// The steps above, begun on a thread of their own as soon as this process knows that it is the running
// instance, so that they run while the window is built; setup takes their outcome where it opens the
// settings, waiting for them if needed.
class SettingsOpening {
public:
    // When no thread can be had, they run later, in `take`.
    void begin() noexcept;
    // Their outcome; when they were not begun, they run now on this thread. Whatever they throw is a
    // failure of theirs, never an exception out of setup.
    Result<OpenedSettings> take() noexcept;

private:
    std::future<Result<OpenedSettings>> pending_;
};

// The steps of setup that come before the window: the settings opened (or their failure), the
// resource folder resolved, and `State` built and registered.
Status setup_state(shell::AppHandle& app, Result<OpenedSettings> settings);
Status setup_state(shell::AppHandle& app);

}  // namespace vorlane
