#pragma once

#include <filesystem>
#include <vector>

#include "backups/backup_id.hpp"
#include "backups/manifest.hpp"
#include "support/result.hpp"

namespace vorlane::backups {

// Writes one new backup of the data folder: a new backup folder under `backups` named by a fresh id,
// a checked copy of every database that `collect_backup_files` lists, `manifest.json` last, and the
// whole flushed to disk before it returns. A failure removes the folder it made; the leftovers of
// backups that died part-way are removed first.
Result<Manifest> write_backup(const std::filesystem::path& data_dir, WallClock clock = precise_file_time);

// The safety backup of a restore: the same for the databases given, in that order.
Result<Manifest> write_backup_of(const std::filesystem::path& data_dir, std::vector<FileEntry> files,
                                 WallClock clock = precise_file_time);

}  // namespace vorlane::backups
