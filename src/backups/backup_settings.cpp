/*
 * Parses, validates, serializes, reads and saves the backup settings record. Reading falls back to
 * the defaults on any problem. Saving rejects out-of-range values with a user-facing message and
 * writes into the data folder derived from the engine database path.
 */
#include "backups/backup_settings.hpp"

#include <array>
#include <limits>

#include "backups/files.hpp"
#include "backups/layout.hpp"
#include "settings/settings_db.hpp"
#include "support/record.hpp"

namespace vorlane::backups {

namespace {

const std::array settings_fields = {
    RecordField{"enabled", FieldKind::boolean},
    RecordField{"intervalHours", FieldKind::integer},
    RecordField{"retention", FieldKind::integer},
};

// Indices follow settings_fields: 0 is enabled, 1 is intervalHours, 2 is retention.
std::optional<BackupSettings> settings_from_fields(const std::optional<std::vector<json>>& fields) {
    if (!fields) return std::nullopt;
    const json& hours = (*fields)[1];
    const json& retention = (*fields)[2];
    if (!hours.is_number_unsigned() || !retention.is_number_unsigned()) return std::nullopt;
    // A value such as 5000000000 does not fit intervalHours' 32 bits, so it is rejected rather
    // than truncated.
    if (hours.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return BackupSettings{(*fields)[0].get<bool>(), hours.get<std::uint32_t>(), retention.get<std::uint64_t>()};
}

}  // namespace

std::optional<BackupSettings> backup_settings_from_json(const json& value) {
    return settings_from_fields(read_record(value, settings_fields));
}

bool is_in_range(const BackupSettings& settings) {
    return settings.interval_hours >= 1 && settings.interval_hours <= 168 && settings.retention >= 1 &&
           settings.retention <= 100;
}

std::string serialize_backup_settings(const BackupSettings& settings) {
    return std::string("{\"enabled\":") + (settings.enabled ? "true" : "false") +
           ",\"intervalHours\":" + std::to_string(settings.interval_hours) +
           ",\"retention\":" + std::to_string(settings.retention) + "}";
}

BackupSettings read_backup_settings(const std::filesystem::path& data_dir) {
    const auto text = read_utf8_file(data_dir / settings_file_name);
    if (!text) return {};
    const auto settings = settings_from_fields(read_record_text(*text, settings_fields));
    // One out-of-range value discards the whole stored record in favor of the defaults.
    if (!settings || !is_in_range(*settings)) return {};
    return *settings;
}

Status save_backup_settings(const std::filesystem::path& engine_db_path, const BackupSettings& settings) {
    if (!is_in_range(settings)) return Failure{"Intervalle : 1 à 168 heures ; conservation : 1 à 100 sauvegardes."};
    const auto data_dir = data_folder_of(engine_db_path);
    // Fails when no data folder can be derived from the engine database path.
    if (!data_dir) return Failure{folder_unavailable};
    if (!replace_file(*data_dir / settings_file_name, serialize_backup_settings(settings))) {
        return Failure{write_failed};
    }
    return success();
}

}  // namespace vorlane::backups
