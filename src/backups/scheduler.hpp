#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "backups/backup_settings.hpp"
#include "backups/manifest.hpp"
#include "shell/app_handle.hpp"

namespace vorlane::backups {

// Whether an automatic backup is due: enabled, and no valid backup yet or the newest at least
// `intervalHours` old (a newest backup from the future counts as brand new).
bool backup_is_due(const BackupSettings& settings, const std::vector<Manifest>& newest_first, std::uint64_t now_millis);

// One check of the scheduler at `now_millis`: writes and prunes a backup when one is due and the
// backup lock is free. Every failure is silent.
void run_scheduler_cycle(shell::AppHandle& app, std::uint64_t now_millis);

// What the scheduler reads of time: the wait before each check and the wall clock in milliseconds
// since the Unix epoch.
struct SchedulerClock {
    std::function<void()> wait_before_check;
    std::function<std::uint64_t()> now_millis;
};

// Waits 60 seconds on the monotonic clock; reads the system's real-time clock.
SchedulerClock system_scheduler_clock();

// The automatic backup task: a check 60 seconds after the previous one ended, until the process ends.
[[noreturn]] void run_backup_scheduler(shell::AppHandle& app, const SchedulerClock& clock = system_scheduler_clock());

}  // namespace vorlane::backups
