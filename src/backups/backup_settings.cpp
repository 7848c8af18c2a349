#include "backups/backup_settings.hpp"

#include <array>
#include <limits>

#include "backups/files.hpp"
#include "backups/layout.hpp"
#include "settings/settings_db.hpp"
#include "support/record.hpp"

namespace vorlane::backups {

namespace {

constexpr Sentence out_of_range = "Intervalle : 1 à 168 heures ; conservation : 1 à 100 sauvegardes.";

const std::array settings_fields = {
    RecordField{"enabled", FieldKind::boolean},
    RecordField{"intervalHours", FieldKind::integer},
    RecordField{"retention", FieldKind::integer},
};

const std::array sent_fields = {
    RecordField{"enabled", FieldKind::boolean},
    RecordField{"intervalHours", FieldKind::number},
    RecordField{"retention", FieldKind::number},
};

// The count a JSON number holds when it is a whole number without sign that fits `Count`.
template <class Count>
std::optional<Count> count_of(const json& number) {
    if (!number.is_number_unsigned() || number.get<std::uint64_t>() > std::numeric_limits<Count>::max()) {
        return std::nullopt;
    }
    return number.get<Count>();
}

std::optional<BackupSettings> settings_of(bool enabled, const json& hours, const json& retention) {
    const auto hour_count = count_of<std::uint32_t>(hours);
    const auto backup_count = count_of<std::uint64_t>(retention);
    if (!hour_count || !backup_count) return std::nullopt;
    return BackupSettings{enabled, *hour_count, *backup_count};
}

std::optional<BackupSettings> settings_from_fields(const std::optional<std::vector<json>>& fields) {
    if (!fields) return std::nullopt;
    return settings_of((*fields)[0].get<bool>(), (*fields)[1], (*fields)[2]);
}

}  // namespace

std::optional<SentBackupSettings> sent_backup_settings_from_json(const json& value) {
    const auto fields = read_record(value, sent_fields);
    if (!fields) return std::nullopt;
    return SentBackupSettings{(*fields)[0].get<bool>(), (*fields)[1], (*fields)[2]};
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
    if (!settings || !is_in_range(*settings)) return {};
    return *settings;
}

Status save_backup_settings(const std::filesystem::path& engine_db_path, const BackupSettings& settings) {
    if (!is_in_range(settings)) return Failure{out_of_range};
    const auto data_dir = data_folder_of(engine_db_path);
    if (!data_dir) return Failure{folder_unavailable};
    if (!replace_file(*data_dir / settings_file_name, serialize_backup_settings(settings))) {
        return Failure{write_failed};
    }
    return success();
}

Status save_sent_backup_settings(const std::filesystem::path& engine_db_path, const SentBackupSettings& sent) {
    const auto settings = settings_of(sent.enabled, sent.interval_hours, sent.retention);
    if (!settings) return Failure{out_of_range};
    return save_backup_settings(engine_db_path, *settings);
}

}  // namespace vorlane::backups
