#pragma once

#include <filesystem>
#include <vector>

#include "backups/integrity.hpp"
#include "backups/manifest.hpp"
#include "support/result.hpp"

namespace vorlane::backups {

// The databases that a backup saves, in order: the settings database, the engines' database when it
// exists, and every bot database that the engine lists as connected (each checked read-only). Whole
// or not at all: the first failing check gives its sentence.
Result<std::vector<FileEntry>> collect_backup_files(const std::filesystem::path& data_dir);

// A live database as a restore finds it.
struct LiveDatabase {
    FileEntry entry;
    DatabaseState state;
};

struct LiveDatabases {
    std::vector<LiveDatabase> databases;  // in the order of `collect_backup_files`
    // False when `engine.db` is damaged: which bot databases are connected cannot be read.
    bool connections_known = true;
};

// The same list for a restore, with the state of every database: a missing or damaged database does
// not end it, since the restore is there to put it right; anything else fails as for a backup.
Result<LiveDatabases> examine_live_databases(const std::filesystem::path& data_dir);

}  // namespace vorlane::backups
