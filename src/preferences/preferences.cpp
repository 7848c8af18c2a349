/*
 * Converts `Preferences` to and from JSON and keeps them in the `settings` table. The global
 * preferences live under the key "preferences" with `autoStartBot` always false, and each
 * profile's automatic start under its own "auto-start:" key holding "true" or "false";
 * `store_preferences` writes both in one transaction. When no global row exists, defaults are
 * built from the default profile's configuration.
 */
#include "preferences/preferences.hpp"

#include <array>

#include "settings/config.hpp"
#include "settings/profile_id.hpp"
#include "support/record.hpp"

namespace vorlane {

namespace {

// The order here is the order of the values in `preferences_from_values`. `autoStartBot` reads as
// false when a record lacks it, so older records still load.
const std::array<RecordField, 4> preference_fields = {{
    {"language", FieldKind::text},
    {"minimizeToTray", FieldKind::boolean},
    {"startWithWindows", FieldKind::boolean},
    {"autoStartBot", FieldKind::boolean, json(false)},
}};

std::optional<Preferences> preferences_from_values(const std::optional<std::vector<json>>& values) {
    if (!values) return std::nullopt;
    const auto& v = *values;
    // Index i is field i of `preference_fields`; reordering that array means changing these
    // indices.
    return Preferences{v[0].get<std::string>(), v[1].get<bool>(), v[2].get<bool>(), v[3].get<bool>()};
}

const char* flag(bool value) { return value ? "true" : "false"; }

// For the profile "main" the key is "auto-start:main".
std::string auto_start_key(std::string_view profile_id) { return "auto-start:" + std::string(profile_id); }

// Inserts the key or overwrites its value; false when preparing, binding or stepping fails.
bool upsert(sqlite::Connection& db, std::string_view key, std::string_view value) {
    auto statement = sqlite::Statement::prepare(
        db, "INSERT INTO settings VALUES(?1,?2) ON CONFLICT(key) DO UPDATE SET value=excluded.value");
    return statement && statement->bind(1, key) && statement->bind(2, value) && statement->step() == sqlite::Step::done;
}

}  // namespace

std::optional<Preferences> preferences_from_json(const json& value) {
    return preferences_from_values(read_record(value, preference_fields));
}

std::optional<Preferences> deserialize_preferences(std::string_view text) {
    return preferences_from_values(read_record_text(text, preference_fields));
}

std::string serialize_preferences(const Preferences& p) {
    // Built by hand: only the language needs escaping, the three flags are bare JSON literals.
    return std::string("{\"language\":") + json_string(p.language) + ",\"minimizeToTray\":" + flag(p.minimize_to_tray) +
           ",\"startWithWindows\":" + flag(p.start_with_windows) + ",\"autoStartBot\":" + flag(p.auto_start_bot) + "}";
}

Result<Preferences> read_preferences(SettingsDb& db) {
    // The row is read under the lock, which is released before the default profile's configuration
    // is read: the lock does not nest.
    auto stored = read_setting(db, "preferences");
    if (auto failure = stored.failure()) return *failure;
    if (*stored) {
        auto preferences = deserialize_preferences(**stored);
        if (!preferences) return Failure{"Préférences invalides."};
        return std::move(*preferences);
    }
    auto config = load_profile_config(db, default_profile_id);
    if (auto failure = config.failure()) return *failure;
    // With no row: French, minimize to tray as the default profile's configuration says (true
    // without one), and both start flags off.
    return Preferences{"fr", *config ? (*config)->minimize_to_tray : true, false, false};
}

Status store_preferences(SettingsDb& db, const Preferences& preferences, std::string_view profile_id) {
    auto connection = db.lock();
    if (!connection) return Failure{storage_unavailable};
    auto transaction = sqlite::Transaction::begin(*connection);
    if (!transaction) return Failure{storage_unavailable};
    Preferences global = preferences;
    // The global copy always stores false, so the automatic start is kept per profile only.
    global.auto_start_bot = false;
    if (!upsert(*connection, "preferences", serialize_preferences(global)) ||
        !upsert(*connection, auto_start_key(profile_id), flag(preferences.auto_start_bot)) || !transaction->commit()) {
        return Failure{write_failed};
    }
    return success();
}

Result<bool> read_auto_start(SettingsDb& db, std::string_view profile_id) {
    auto stored = read_setting(db, auto_start_key(profile_id));
    if (auto failure = stored.failure()) return *failure;
    // No row, or any value other than "true", reads as false.
    return *stored && **stored == "true";
}

}  // namespace vorlane
