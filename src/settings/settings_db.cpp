/*
 * Opens the settings database and brings its schema up to date, reads single settings rows, and
 * closes the connection after a checkpoint. open_settings_database runs migrate on every open, and
 * each of its statements is written to leave an up-to-date file unchanged. Readers hold the
 * SettingsDb lock for the whole query.
 */
#include "settings/settings_db.hpp"

namespace vorlane {

namespace {

// NOMUTEX leaves SQLite's own per-connection locking off; access goes through the Guarded lock
// instead.
constexpr int open_flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
constexpr int busy_timeout_ms = 5000;

// Every open makes sure the legacy profile row exists; INSERT OR IGNORE keeps the row already
// stored under that id.
constexpr const char* create_profiles =
    "CREATE TABLE IF NOT EXISTS bot_profiles(id TEXT PRIMARY KEY,label TEXT NOT NULL);"
    " INSERT OR IGNORE INTO bot_profiles VALUES('legacy','Mon premier bot');";

constexpr const char* migration_v1 =
    "CREATE TABLE IF NOT EXISTS schema_migrations(version INTEGER PRIMARY KEY, applied_at TEXT NOT NULL "
    "DEFAULT CURRENT_TIMESTAMP);\n"
    "CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY, value TEXT NOT NULL);\n"
    "INSERT OR IGNORE INTO schema_migrations(version) VALUES(1);\n";

Status migrate(sqlite::Connection& db) {
    // The answered journal mode is not checked: where a write-ahead log cannot be kept, the file
    // keeps the mode it had.
    if (auto wal = db.execute("PRAGMA journal_mode='WAL'"); !wal) return wal;
    if (auto profiles = db.execute(create_profiles); !profiles) return profiles;
    // Version 1's tables and its marker row go in one transaction, so the file never records
    // version 1 without holding its settings table.
    auto migration = sqlite::Transaction::begin(db);
    if (auto failure = migration.failure()) return *failure;
    if (auto batch = db.execute(migration_v1); !batch) return batch;  // rolled back as it goes
    return migration->commit();
}

}  // namespace

Result<sqlite::Connection> open_settings_database(const std::filesystem::path& data_dir) {
    auto db = sqlite::Connection::open((data_dir / "vorlane.db").string(), open_flags, busy_timeout_ms);
    if (auto failure = db.failure()) return *failure;
    if (auto failure = migrate(*db).failure()) return *failure;
    return db;
}

void close_settings_database(SettingsDb& db) {
    // An unusable lock or an already closed connection leaves nothing to do, so a second call
    // returns at once.
    auto connection = db.lock();
    if (!connection || !connection->is_open()) return;
    // Closing the last connection checkpoints too; this also covers a backup still reading the file.
    (void)connection->execute("PRAGMA wal_checkpoint(TRUNCATE)");
    *connection = sqlite::Connection();
}

Result<std::optional<std::string>> read_setting(SettingsDb& db, std::string_view key, Sentence unreadable_value) {
    auto connection = db.lock();
    if (!connection) return Failure{storage_unavailable};
    auto statement = sqlite::Statement::prepare(*connection, "SELECT value FROM settings WHERE key=?1");
    // A failed prepare or bind is reported as read_failed, a failure that may pass, the same as a
    // failing step.
    if (!statement || !statement->bind(1, key)) return Failure{read_failed};
    switch (statement->step()) {
        // done on the first step means no row has this key.
        case sqlite::Step::done: return std::optional<std::string>{};
        case sqlite::Step::failed: return Failure{read_failed};
        case sqlite::Step::row: break;
    }
    auto value = statement->text(0);
    // A value that cannot be read as text fails as lasting, with the caller's sentence.
    if (!value) return Failure::lasting(unreadable_value);
    return std::optional<std::string>(std::move(*value));
}

}  // namespace vorlane
