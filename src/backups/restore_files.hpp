#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <functional>

#include "backups/manifest.hpp"
#include "support/result.hpp"

namespace vorlane::backups {

// One step of an online backup: `sqlite3_backup_step` itself, replaceable where a test must make
// SQLite answer busy or locked.
using BackupStepper = std::function<int(sqlite3_backup*, int pages)>;

// Copies every copy of the backup over its target, in list order, with two 100 ms pauses allowed per
// entry for a busy database. Stops at the first failure and undoes nothing: the entries before it stay
// copied, the failing one keeps its previous content.
Status restore_database_files(const std::filesystem::path& data_dir, const Manifest& manifest,
                              const BackupStepper& step = sqlite3_backup_step);

}  // namespace vorlane::backups
