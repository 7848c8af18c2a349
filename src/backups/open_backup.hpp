#pragma once

#include <filesystem>
#include <string>

#include "backups/manifest.hpp"
#include "support/result.hpp"

namespace vorlane::backups {

// The one way in to an existing backup: checks the id, that the backup folder lies inside the
// backups folder once links are resolved, and that its manifest reads strictly and names the same
// backup. Reads only.
Result<Manifest> open_backup(const std::filesystem::path& data_dir, const std::string& id);

}  // namespace vorlane::backups
