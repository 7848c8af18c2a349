/*
 * Defines the backup commands offered to the page: saving settings, creating a backup under the
 * process-wide lock, reporting status, and requesting a restore that restarts the application.
 * Handlers answer with JSON text, or null for commands without a payload, and failures carry a
 * user-facing message.
 */
#include "backups/commands.hpp"

#include <future>

#include "backups/backup_list.hpp"
#include "backups/backup_lock.hpp"
#include "backups/backup_settings.hpp"
#include "backups/files.hpp"
#include "backups/layout.hpp"
#include "backups/pending_restore.hpp"
#include "backups/write_backup.hpp"

namespace vorlane {

namespace {

using namespace backups;

// Commands without a payload answer the JSON null text on success.
Result<std::string> answer_null(const Status& status) {
    if (auto failure = status.failure()) return *failure;
    return json_null;
}

Status create_backup(CommandContext& context) {
    // The guard lives until the function returns, so writing and pruning both happen under the
    // lock. An exception from either leaves the lock broken.
    const auto held = backup_lock(context.app).try_take();
    if (!held) return Failure{"Une sauvegarde est déjà en cours."};
    const auto data_dir = data_folder_of(context.state.engine_db_path);
    if (!data_dir) return Failure{folder_unavailable};
    if (auto failure = write_backup(*data_dir).failure()) return *failure;
    // Pruning uses the stored retention, or the default of 10 when the settings file is missing or
    // invalid.
    prune_backups(*data_dir, read_backup_settings(*data_dir).retention);
    return success();
}

// One summary per backup: creation time, file count and id.
json summary_of(const Manifest& manifest) {
    return {{"createdAt", manifest.created_at}, {"files", manifest.files.size()}, {"id", manifest.id}};
}

Result<std::string> backup_status(CommandContext& context) {
    const auto data_dir = data_folder_of(context.state.engine_db_path);
    if (!data_dir) return Failure{folder_unavailable};
    const auto settings = read_backup_settings(*data_dir);
    json summaries = json::array();
    for (const auto& manifest : list_backups(*data_dir)) summaries.push_back(summary_of(manifest));
    // The restore result file is passed through as text when present, and as null otherwise.
    const auto restore_result = read_utf8_file(*data_dir / restore_result_name);
    const json status = {
        {"backups", std::move(summaries)},
        {"directory", path_text(backups_folder(*data_dir))},
        {"restoreResult", restore_result ? json(*restore_result) : json(nullptr)},
        {"settings",
         {{"enabled", settings.enabled},
          {"intervalHours", settings.interval_hours},
          {"retention", settings.retention}}},
    };
    return compact_json(status);
}

// The restart ends this process; the task that asked for it never answers.
[[noreturn]] void wait_for_the_end_of_the_process() {
    // The promise is never fulfilled, so the wait blocks until the restart ends the process.
    // std::terminate only satisfies [[noreturn]].
    std::promise<void> never;
    never.get_future().wait();
    std::terminate();
}

Result<std::string> restore_backup(CommandContext& context, const std::string& id) {
    // The request is recorded before restarting. At the next start, open_settings applies it
    // before the settings database is opened.
    if (auto failure = request_restore(context.state.engine_db_path, id).failure()) return *failure;
    context.app.restart();
    wait_for_the_end_of_the_process();
}

}  // namespace

std::vector<Command> backup_commands() {
    return {
        {"save_backup_settings",
         [](CommandContext& context, const shell::CommandArguments& args) -> Result<std::string> {
             // The record may be an object or an array. Range checks happen later, in
             // save_backup_settings.
             const auto settings = args.record("settings", backup_settings_from_json);
             if (auto failure = settings.failure()) return *failure;
             return answer_null(save_backup_settings(context.state.engine_db_path, *settings));
         }},
        {"create_backup",
         [](CommandContext& context, const shell::CommandArguments&) { return answer_null(create_backup(context)); }},
        {"backup_status",
         [](CommandContext& context, const shell::CommandArguments&) { return backup_status(context); }},
        {"restore_backup",
         [](CommandContext& context, const shell::CommandArguments& args) -> Result<std::string> {
             const auto id = args.required_text("id");
             if (auto failure = id.failure()) return *failure;
             return restore_backup(context, *id);
         }},
    };
}

}  // namespace vorlane
