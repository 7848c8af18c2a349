/*
 * A try-only, process-wide lock whose guard marks the lock broken when it is released during stack
 * unwinding.
 */
#include "backups/backup_lock.hpp"

#include <exception>
#include <memory>
#include <utility>

namespace vorlane::backups {

// Records how many exceptions are in flight at acquisition, so the destructor can tell an
// unwinding caused by the guarded work.
BackupLock::Held::Held(BackupLock& lock) : lock_(&lock), exceptions_on_entry_(std::uncaught_exceptions()) {}

BackupLock::Held::Held(Held&& other) noexcept
    : lock_(std::exchange(other.lock_, nullptr)), exceptions_on_entry_(other.exceptions_on_entry_) {}

BackupLock::Held::~Held() {
    if (lock_ == nullptr) return;
    // More exceptions in flight than at entry means the guard is being destroyed by unwinding.
    if (std::uncaught_exceptions() > exceptions_on_entry_) lock_->broken_ = true;
    lock_->mutex_.unlock();
}

std::optional<BackupLock::Held> BackupLock::try_take() {
    if (broken_ || !mutex_.try_lock()) return std::nullopt;
    // Checked again under the mutex because another holder may break the lock between the first
    // check and try_lock.
    if (broken_) {
        mutex_.unlock();
        return std::nullopt;
    }
    return Held(*this);
}

BackupLock& backup_lock(shell::AppHandle& app) {
    app.managed().manage(std::make_shared<BackupLock>());  // the first registration stays
    return *app.managed().get<BackupLock>();
}

}  // namespace vorlane::backups
