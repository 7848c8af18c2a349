#include "app/setup.hpp"

#include <memory>
#include <system_error>

#include "app/state.hpp"
#include "backups/pending_restore.hpp"
#include "identity.hpp"
#include "platform/folders.hpp"

namespace vorlane {

Result<std::filesystem::path> data_folder() {
    auto base = platform::user_data_dir();
    if (!base) return base.failure();
    return *base / identity::identifier;
}

namespace {

Status create_folder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return Failure{"cannot create the data folder " + folder.string() + ": " + error.message()};
    return success();
}

Result<std::filesystem::path> resource_folder() {
    auto executable = platform::executable_path();
    if (!executable) return Failure{"cannot resolve the resource folder: " + executable.message()};
    return executable->parent_path();
}

}  // namespace

Result<OpenedSettings> open_settings() {
    auto data_dir = data_folder();
    if (!data_dir) return Failure{"cannot resolve the data folder: " + data_dir.message()};
    if (auto created = create_folder(*data_dir); !created) return created.failure();
    backups::apply_pending_restore(*data_dir);
    auto settings = open_settings_database(*data_dir);
    if (!settings) return Failure{"cannot open the settings database: " + settings.message()};
    return OpenedSettings{std::move(*data_dir), std::move(*settings)};
}

Status setup_state(shell::AppHandle& app, Result<OpenedSettings> settings) {
    if (!settings) return settings.failure();
    auto resources = resource_folder();
    if (!resources) return resources.failure();
    app.managed().manage(
        std::make_shared<State>(*resources, settings->data_dir / "engine.db", std::move(settings->connection)));
    return success();
}

Status setup_state(shell::AppHandle& app) { return setup_state(app, open_settings()); }

}  // namespace vorlane
