#pragma once

#include <filesystem>
#include <vector>

#include "backups/manifest.hpp"
#include "support/result.hpp"

namespace vorlane::backups {

// The databases that a backup saves, in order: the settings database, the engines' database when it
// exists, and every bot database that the engine lists as connected (each checked read-only). Whole
// or not at all: the first failing check gives its sentence.
Result<std::vector<FileEntry>> collect_backup_files(const std::filesystem::path& data_dir);

}  // namespace vorlane::backups
