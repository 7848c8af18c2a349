#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "backups/integrity.hpp"
#include "backups/restore_files.hpp"
#include "support/result.hpp"

namespace vorlane::backups {

// What the restore at start does to the file system and SQLite that a test may need to make fail.
struct RestoreSeams {
    BackupStepper step = sqlite3_backup_step;
    // Checks a copy in the chosen backup.
    std::function<Result<sqlite::Connection>(const std::string&)> check = check_database_integrity;
    // Removes a file; false when it is still there afterwards.
    std::function<bool(const std::filesystem::path&)> remove_file;
};

// Checks the backup id and records it in `restore-pending.txt` of the data folder holding
// `engine_db_path`, for the next start to restore.
Status request_restore(const std::filesystem::path& engine_db_path, const std::string& id);

// Run at start before any database is opened. When `restore-pending.txt` holds text, removes it,
// checks the named backup against the databases in use, writes a safety backup, copies the backup
// over the live databases (copying the safety backup back when that fails) and writes the outcome to
// `restore-result.txt`. The restore is tried at this start only: a database kept busy by another process
// is reported as busy, like any other failure. Reports nothing and throws nothing: every failure
// becomes the outcome.
void apply_pending_restore(const std::filesystem::path& data_dir, const RestoreSeams& seams = {}) noexcept;

}  // namespace vorlane::backups
