#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "backups/manifest.hpp"

namespace vorlane::backups {

// Every valid backup of the data folder, newest first (equal times keep the listing's order). What
// cannot be read is left out; never fails.
std::vector<Manifest> list_backups(const std::filesystem::path& data_dir);

// Deletes the valid backups beyond the `retention` newest. Each is checked again right before its
// folder is removed; links inside it are removed themselves, never followed. Never fails.
void prune_backups(const std::filesystem::path& data_dir, std::uint64_t retention);

}  // namespace vorlane::backups
