/*
 * Runs automatic backups. run_backup_scheduler loops forever: it waits on the clock, then calls
 * run_scheduler_cycle. Each cycle reads the settings, lists the backups, and writes one under the
 * backup lock when backup_is_due says so, pruning to the retention only after a successful write.
 * SchedulerClock lets the wait and the wall clock be replaced.
 */
#include "backups/scheduler.hpp"

#include <chrono>
#include <thread>

#include "backups/backup_id.hpp"
#include "backups/backup_list.hpp"
#include "backups/backup_lock.hpp"
#include "backups/layout.hpp"
#include "backups/write_backup.hpp"
#include "core/state.hpp"

namespace vorlane::backups {

namespace {

constexpr std::uint64_t millis_per_hour = 3'600'000;
constexpr auto check_period = std::chrono::seconds(60);

}  // namespace

bool backup_is_due(const BackupSettings& settings, const std::vector<Manifest>& newest_first,
                   std::uint64_t now_millis) {
    if (!settings.enabled) return false;
    if (newest_first.empty()) return true;
    const std::uint64_t newest = newest_first.front().created_at;
    // Clamped to zero for a newest backup dated after now. With 24 hours set, a backup 23 hours
    // old gives 82,800,000 ms, short of the 86,400,000 required.
    const std::uint64_t elapsed = now_millis > newest ? now_millis - newest : 0;
    return elapsed >= settings.interval_hours * millis_per_hour;
}

void run_scheduler_cycle(shell::AppHandle& app, std::uint64_t now_millis) {
    const auto state = app.managed().get<State>();
    // The exit ends the process without waiting for a backup, which would be left unfinished.
    if (!state || state->exit_begun.raised()) return;
    const auto data_dir = data_folder_of(state->engine_db_path);
    if (!data_dir) return;
    const auto settings = read_backup_settings(*data_dir);
    if (!settings.enabled || !backup_is_due(settings, list_backups(*data_dir), now_millis)) return;
    // Taken without waiting: when another holder has the lock, this cycle is skipped and the next
    // check tries again.
    const auto held = backup_lock(app).try_take();
    if (!held) return;
    if (write_backup(*data_dir)) prune_backups(*data_dir, settings.retention);
}

SchedulerClock system_scheduler_clock() {
    return {[] { std::this_thread::sleep_for(check_period); }, [] { return unix_millis_now(); }};
}

void run_backup_scheduler(shell::AppHandle& app, const SchedulerClock& clock) {
    for (;;) {
        clock.wait_before_check();
        try {
            // The time is read after the wait, so each check judges the due date at the moment it
            // runs.
            run_scheduler_cycle(app, clock.now_millis());
        } catch (...) {
            // Silent like every failure of a cycle; a fault under the backup lock has left it broken.
        }
    }
}

}  // namespace vorlane::backups
