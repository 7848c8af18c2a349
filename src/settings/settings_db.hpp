#pragma once

#include <filesystem>

#include "support/guarded.hpp"
#include "support/result.hpp"
#include "support/sqlite.hpp"

namespace vorlane {

// The settings database connection, shared by every reader and writer under its lock.
using SettingsDb = Guarded<sqlite::Connection>;

// The shared French sentences of the settings database.
inline constexpr const char* storage_unavailable = "Stockage indisponible.";
inline constexpr const char* read_failed = "Lecture impossible.";
inline constexpr const char* write_failed = "Enregistrement impossible.";

// Opens `vorlane.db` in the data folder and brings its schema up to date. The failure's message is
// SQLite's own text.
Result<sqlite::Connection> open_settings_database(const std::filesystem::path& data_dir);

// Closes the connection for good, once every pending change has been copied from the write-ahead log
// into `vorlane.db` itself: after it the main file alone holds every profile and setting. Later users
// find the connection closed and fail like any failed query.
void close_settings_database(SettingsDb& db);

// Reads the text value of one settings row: nothing when there is no row. A lock that is unusable
// answers "Stockage indisponible.", a failing query "Lecture impossible." (both may pass), and a value
// that cannot be read as text `unreadable_value`, a failure that lasts.
Result<std::optional<std::string>> read_setting(SettingsDb& db, std::string_view key,
                                                Sentence unreadable_value = read_failed);

}  // namespace vorlane
