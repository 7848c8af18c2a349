#pragma once

#include <filesystem>

#include "backups/manifest.hpp"
#include "support/result.hpp"
#include "support/sqlite.hpp"

namespace vorlane::backups {

using sqlite::BackupStepper;

// Copies every copy of the backup over its target, in list order, with two 100 ms pauses allowed per
// entry for a busy database. Stops at the first failure and undoes nothing: the entries before it stay
// copied, the failing one keeps its previous content.
Status restore_database_files(const std::filesystem::path& data_dir, const Manifest& manifest,
                              const BackupStepper& step = sqlite3_backup_step);

}  // namespace vorlane::backups
