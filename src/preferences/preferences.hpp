#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "settings/settings_db.hpp"
#include "support/json.hpp"
#include "support/result.hpp"

namespace vorlane {

// The user's preferences. `autoStartBot` belongs to one profile; the other three are global.
struct Preferences {
    std::string language;
    bool minimize_to_tray = true;
    bool start_with_windows = false;
    bool auto_start_bot = false;

    bool operator==(const Preferences&) const = default;
};

// Reads `Preferences` strictly from a JSON value or text; nothing when it does not hold them.
std::optional<Preferences> preferences_from_json(const json& value);
std::optional<Preferences> deserialize_preferences(std::string_view text);

// The compact JSON text of the record, fields in record order.
std::string serialize_preferences(const Preferences& preferences);

// The stored preferences, or the defaults when none are stored: French, `minimizeToTray` from the
// default profile's configuration (true without one), both switches off.
Result<Preferences> read_preferences(SettingsDb& db);

// Stores the global preferences (with `autoStartBot` false) and the profile's auto-start switch, both
// or neither.
Status store_preferences(SettingsDb& db, const Preferences& preferences, std::string_view profile_id);

// Whether the profile's bot starts with the program.
Result<bool> read_auto_start(SettingsDb& db, std::string_view profile_id);

}  // namespace vorlane
