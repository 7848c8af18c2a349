/*
 * Starts the detached background tasks during setup and, after the event loop exits, stops the
 * engines and then closes the settings database. Both exit steps do nothing when no State was
 * registered.
 */
#include "app/lifecycle.hpp"

#include "backups/scheduler.hpp"
#include "bots/auto_start.hpp"

namespace vorlane {

Status spawn_background_tasks(shell::AppHandle& app) {
    // The || short-circuits: if the first spawn is refused, the scheduler is never started. If
    // only the second is refused, the auto-start task is already running.
    if (!app.spawn([&app] { auto_start_bots(app); }) || !app.spawn([&app] { backups::run_backup_scheduler(app); })) {
        return Failure::internal("the system refused a thread for the background tasks");
    }
    return success();
}

void stop_engines_at_exit(shell::AppHandle& app) {
    if (const auto state = app.managed().get<State>()) stop_all_engines(*state);
}

void close_databases_at_exit(shell::AppHandle& app) {
    if (const auto state = app.managed().get<State>()) close_settings_database(state->settings_db);
}

}  // namespace vorlane
