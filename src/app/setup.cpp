/*
 * Opens the data folder and the settings database, then registers the application State.
 * open_settings creates the folder, applies a pending restore and opens the database.
 * SettingsOpening can run those steps early on a thread of its own. setup_state then combines
 * their outcome with the resource folder into a shared State. Each failure is wrapped as an
 * internal failure carrying the failing step's cause.
 */
#include "app/setup.hpp"

#include <memory>
#include <system_error>

#include "backups/pending_restore.hpp"
#include "core/state.hpp"
#include "identity.hpp"
#include "platform/folders.hpp"

namespace vorlane {

Result<std::filesystem::path> data_folder() {
    auto base = platform::user_data_dir();
    if (auto failure = base.failure()) return *failure;
    return *base / identity::identifier;
}

namespace {

Status create_folder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return Failure::internal("cannot create the data folder " + folder.string() + ": " + error.message());
    return success();
}

Result<std::filesystem::path> resource_folder() {
    auto executable = platform::executable_path();
    if (auto failure = executable.failure()) {
        return Failure::internal("cannot resolve the resource folder: " + failure->cause());
    }
    // Resources are looked up next to the executable, so its parent folder is returned.
    return executable->parent_path();
}

}  // namespace

Result<OpenedSettings> open_settings() {
    auto data_dir = data_folder();
    if (auto failure = data_dir.failure())
        return Failure::internal("cannot resolve the data folder: " + failure->cause());
    if (auto failure = create_folder(*data_dir).failure()) return *failure;
    // The restore is applied before the database is opened, so the connection sees the restored
    // file.
    backups::apply_pending_restore(*data_dir);
    auto settings = open_settings_database(*data_dir);
    if (auto failure = settings.failure()) {
        return Failure::internal("cannot open the settings database: " + failure->describe());
    }
    return OpenedSettings{std::move(*data_dir), std::move(*settings)};
}

void SettingsOpening::begin() noexcept {
    try {
        // std::async with launch::async throws when no thread can be started. pending_ is then
        // left invalid, and take runs the steps itself.
        pending_ = std::async(std::launch::async, open_settings);
    } catch (const std::exception&) {
        pending_ = {};
    }
}

Result<OpenedSettings> SettingsOpening::take() noexcept {
    try {
        // get rethrows whatever the steps threw, which the catch turns into a failure. After get
        // the future is no longer valid, so a second take would open the settings again on this
        // thread.
        return pending_.valid() ? pending_.get() : open_settings();
    } catch (const std::exception& error) {
        return Failure::internal(std::string("cannot open the settings: ") + error.what());
    }
}

Status setup_state(shell::AppHandle& app, Result<OpenedSettings> settings) {
    if (auto failure = settings.failure()) return *failure;
    auto resources = resource_folder();
    if (auto failure = resources.failure()) return *failure;
    app.managed().manage(
        std::make_shared<State>(*resources, settings->data_dir / "engine.db", std::move(settings->connection)));
    return success();
}

// Without an early opening, every step runs synchronously on the caller's thread.
Status setup_state(shell::AppHandle& app) { return setup_state(app, open_settings()); }

}  // namespace vorlane
