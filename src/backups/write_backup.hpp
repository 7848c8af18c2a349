#pragma once

#include <filesystem>

#include "backups/backup_id.hpp"
#include "backups/manifest.hpp"
#include "support/result.hpp"

namespace vorlane::backups {

// Writes one new backup of the data folder: a new backup folder under `backups` named by a fresh id,
// a checked copy of every database that `collect_backup_files` lists, and `manifest.json` last. A
// failure deletes nothing: the unfinished folder stays behind without a manifest.
Result<Manifest> write_backup(const std::filesystem::path& data_dir, WallClock clock = precise_file_time);

}  // namespace vorlane::backups
