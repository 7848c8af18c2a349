/*
 * Reads and writes a bot profile's Config as a four-field JSON record. config_fields fixes the
 * field names, kinds and order; read_record checks a value against them, and config_from_values
 * turns the checked values into a Config by position. load_profile_config reads the profile's
 * settings row and parses it the same way.
 */
#include "settings/config.hpp"

#include <array>

#include "settings/profile_id.hpp"
#include "support/record.hpp"

namespace vorlane {

namespace {

// The order matters because config_from_values reads the values by these indexes; memberEvents
// alone has a default, false, so a record without it still reads.
const std::array<RecordField, 4> config_fields = {{
    {"applicationId", FieldKind::text},
    {"guildId", FieldKind::text},
    {"minimizeToTray", FieldKind::boolean},
    {"memberEvents", FieldKind::boolean, json(false)},
}};

// The indexing and get calls rely on read_record having checked every field's kind.
std::optional<Config> config_from_values(const std::optional<std::vector<json>>& values) {
    if (!values) return std::nullopt;
    const auto& v = *values;
    return Config{v[0].get<std::string>(), v[1].get<std::string>(), v[2].get<bool>(), v[3].get<bool>()};
}

}  // namespace

std::optional<Config> config_from_json(const json& value) {
    return config_from_values(read_record(value, config_fields));
}

std::optional<Config> deserialize_config(std::string_view text) {
    return config_from_values(read_record_text(text, config_fields));
}

std::string serialize_config(const Config& config) {
    return "{\"applicationId\":" + json_string(config.application_id) + ",\"guildId\":" + json_string(config.guild_id) +
           ",\"minimizeToTray\":" + (config.minimize_to_tray ? "true" : "false") +
           ",\"memberEvents\":" + (config.member_events ? "true" : "false") + "}";
}

Result<std::optional<Config>> load_profile_config(SettingsDb& db, std::string_view profile_id) {
    constexpr const char* invalid = "Configuration invalide.";
    auto stored = read_setting(db, profile_settings_key(profile_id), invalid);
    if (auto failure = stored.failure()) return *failure;
    // No row gives an empty optional rather than a failure.
    if (!*stored) return std::optional<Config>{};
    auto config = deserialize_config(**stored);
    // A row that is not a valid record fails as lasting, since reading it again would find the
    // same text.
    if (!config) return Failure::lasting(invalid);
    return std::optional<Config>(std::move(*config));
}

}  // namespace vorlane
