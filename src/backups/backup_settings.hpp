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

// The settings as the page sends them: the record's form (exact keys or the array form), a boolean
// and any JSON number for the two counts, which `save_sent_backup_settings` checks itself.
struct SentBackupSettings {
    bool enabled = false;
    json interval_hours;
    json retention;
};

std::optional<SentBackupSettings> sent_backup_settings_from_json(const json& value);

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

// The same for settings sent by the page: a count that is no whole number of its field's width (a
// fraction, an exponent, a negative number, a number too large) is out of range like any other.
Status save_sent_backup_settings(const std::filesystem::path& engine_db_path, const SentBackupSettings& sent);

}  // namespace vorlane::backups
