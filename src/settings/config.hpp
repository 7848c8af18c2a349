#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "settings/settings_db.hpp"
#include "support/json.hpp"
#include "support/result.hpp"

namespace vorlane {

// A bot profile's configuration. The token is never part of it.
struct Config {
    std::string application_id;
    std::string guild_id;
    bool minimize_to_tray = false;
    bool member_events = false;

    bool operator==(const Config&) const = default;
};

// Reads a `Config` strictly from a JSON value or text; nothing when it does not hold one.
std::optional<Config> config_from_json(const json& value);
std::optional<Config> deserialize_config(std::string_view text);

// The compact JSON text of a `Config`, fields in record order.
std::string serialize_config(const Config& config);

// A profile's stored `Config`; nothing when the profile has none yet. A stored row that cannot be read
// fails with "Configuration invalide." as a lasting failure; the database's own failures may pass.
Result<std::optional<Config>> load_profile_config(SettingsDb& db, std::string_view profile_id);

}  // namespace vorlane
