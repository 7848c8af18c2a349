#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "support/json.hpp"
#include "support/result.hpp"

namespace vorlane::backups {

// Whether automatic backups are made, the hours between them and how many backups pruning keeps.
// The default record stands wherever no valid stored record exists.
struct BackupSettings {
    bool enabled = false;
    std::uint32_t interval_hours = 24;
    std::uint64_t retention = 10;
    bool operator==(const BackupSettings&) const = default;
};

// The record from JSON: exact keys or the array form, a boolean and two unsigned integers that fit
// their widths. Ranges are not checked here.
std::optional<BackupSettings> backup_settings_from_json(const json& value);

// Hours 1 to 168, retention 1 to 100.
bool is_in_range(const BackupSettings& settings);

// Compact JSON in field order, e.g. {"enabled":true,"intervalHours":12,"retention":5}.
std::string serialize_backup_settings(const BackupSettings& settings);

// The stored settings of the data folder, or the defaults when the file is missing, unreadable,
// ill-formed or out of range. Never fails, never writes.
BackupSettings read_backup_settings(const std::filesystem::path& data_dir);

// Checks the range and stores the settings as `backup-settings.json` of the data folder holding
// `engine_db_path`.
Status save_backup_settings(const std::filesystem::path& engine_db_path, const BackupSettings& settings);

}  // namespace vorlane::backups
