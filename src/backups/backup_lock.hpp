#pragma once

#include <atomic>
#include <mutex>
#include <optional>

#include "shell/app_handle.hpp"

namespace vorlane::backups {

// Lets one backup be written and pruned at a time in the process. It is only ever tried, never waited
// for. When the work under it ends by an exception, the lock stays broken, and a broken lock counts as
// held until the process ends.
class BackupLock {
public:
    class Held {
    public:
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        Held(Held&& other) noexcept;
        Held& operator=(Held&&) = delete;
        ~Held();

    private:
        friend class BackupLock;
        explicit Held(BackupLock& lock);
        BackupLock* lock_;
        int exceptions_on_entry_;
    };

    // Held until the result goes away; nothing when it is held elsewhere or broken.
    std::optional<Held> try_take();

private:
    std::mutex mutex_;
    std::atomic<bool> broken_{false};
};

// The process's one backup lock, kept with the application's managed state.
BackupLock& backup_lock(shell::AppHandle& app);

}  // namespace vorlane::backups
