/*
 * Builds the ordered list of live databases that a backup saves or a restore writes over: the
 * settings database, then `engine.db` when `stat` finds it, then one entry for each row of that
 * database's `database_connections` table. Both public functions go through `list_live_databases`.
 * `collect_backup_files` passes false and keeps only the file entries, while
 * `examine_live_databases` passes true and keeps each state. With true, a missing or damaged
 * database is recorded instead of refused, and a damaged `engine.db` ends the list with
 * `connections_known` false.
 */
#include "backups/database_list.hpp"

#include <sys/stat.h>
#include <algorithm>
#include <set>

#include "backups/integrity.hpp"
#include "backups/layout.hpp"

namespace vorlane::backups {

namespace {

// The failure sentences. `connection_refused` covers rows whose values are present but malformed
// or repeat an application id.
constexpr const char* connections_unreadable = "Lecture des connexions impossible.";
constexpr const char* connection_invalid = "Connexion invalide.";
constexpr const char* connection_refused = "Connexion de base invalide.";

// Only 17 to 20 ASCII digits pass. A 17-digit id passes, while 16 digits, a sign or the empty
// string fail.
bool is_application_id(const std::string& text) {
    return text.size() >= 17 && text.size() <= 20 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A leading '/' is the only test, so "/a/../b" passes and the empty string fails.
bool is_absolute_path(const std::string& text) { return text.starts_with('/'); }

// The one-row count of a query, or nothing when it cannot be run or read.
std::optional<std::int64_t> count(sqlite::Connection& connection, std::string_view sql) {
    auto statement = sqlite::Statement::prepare(connection, sql);
    if (!statement || statement->step() != sqlite::Step::row) return std::nullopt;
    return statement->integer(0);
}

// Checks one connected bot database: sound, and none of the program's own files. Listing for a
// restore, a missing or damaged one is only noted.
Result<DatabaseState> check_connected_database(const std::string& file_path, bool for_restore) {
    auto check = examine_database(file_path);
    if (auto failure = check.connection.failure()) {
        // Busy or unreachable files still fail during a restore, since only a missing or damaged
        // one can be put right by copying the backup over it.
        const bool repairable = check.state == DatabaseState::missing || check.state == DatabaseState::damaged;
        if (for_restore && repairable) return check.state;
        return *failure;
    }
    // A table named `settings` or `workflows` marks one of the program's own databases, so the
    // file is refused. If the count cannot be read, it is refused as incompatible.
    const auto reserved =
        count(*check.connection,
              "SELECT count(*) FROM sqlite_master WHERE type='table' AND name IN ('settings','workflows')");
    if (!reserved) return Failure{"Base incompatible."};
    if (*reserved > 0) return Failure{"Une base connectée pointe vers un fichier interne réservé."};
    return DatabaseState::sound;
}

// One entry per row of `database_connections`. Two rows of one application id would give two
// copies of one name in a backup folder, so such a table is refused.
Status append_connected_databases(sqlite::Connection& engine_db, LiveDatabases& live, bool for_restore) {
    const auto tables =
        count(engine_db, "SELECT count(*) FROM sqlite_master WHERE type='table' AND name='database_connections'");
    if (!tables) return Failure{connections_unreadable};
    // Without the table, `engine.db` lists no bot databases, so nothing is added.
    if (*tables <= 0) return success();
    auto rows = sqlite::Statement::prepare(engine_db, "SELECT application_id,file_path FROM database_connections");
    if (!rows) return Failure{connections_unreadable};
    std::set<std::string> application_ids;
    for (;;) {
        const auto step = rows->step();
        if (step == sqlite::Step::done) return success();
        if (step == sqlite::Step::failed) return Failure{connection_invalid};
        const auto application_id = rows->text(0);
        const auto file_path = rows->text(1);
        // A NULL column yields no text and is taken as an invalid row.
        if (!application_id || !file_path) return Failure{connection_invalid};
        if (!is_application_id(*application_id) || !is_absolute_path(*file_path)) return Failure{connection_refused};
        if (!application_ids.insert(*application_id).second) return Failure{connection_refused};
        auto state = check_connected_database(*file_path, for_restore);
        if (auto failure = state.failure()) return *failure;
        // The copy name comes from the id: id 12345678901234567 gives
        // "database-12345678901234567.sqlite". A failing later row still discards every entry,
        // because the caller returns only the failure.
        live.databases.push_back({{"database-" + *application_id + ".sqlite", *file_path}, *state});
    }
}

Result<LiveDatabases> list_live_databases(const std::filesystem::path& data_dir, bool for_restore) {
    LiveDatabases live;
    const auto settings_db = path_text(data_dir / settings_db_name);
    // For a backup, the settings database is not examined here and is simply listed as sound.
    live.databases.push_back(
        {{settings_db_name, settings_db}, for_restore ? examine_database(settings_db).state : DatabaseState::sound});
    const auto engine_db_path = data_dir / engine_db_name;
    struct stat metadata {};
    // If `stat` fails, for whatever reason, only the settings database is listed.
    if (::stat(engine_db_path.c_str(), &metadata) != 0) return live;
    auto engine_db = examine_database(engine_db_path.string());
    live.databases.push_back({{engine_db_name, path_text(engine_db_path)}, engine_db.state});
    // Only during a restore does a damaged `engine.db` stop the listing. For a backup it fails at
    // the next check.
    if (for_restore && engine_db.state == DatabaseState::damaged) {
        live.connections_known = false;
        return live;
    }
    if (auto failure = engine_db.connection.failure()) return *failure;
    if (auto failure = append_connected_databases(*engine_db.connection, live, for_restore).failure()) return *failure;
    return live;
}

}  // namespace

// States are dropped, since with false every listed database either passed its check or was never
// examined.
Result<std::vector<FileEntry>> collect_backup_files(const std::filesystem::path& data_dir) {
    auto live = list_live_databases(data_dir, false);
    if (auto failure = live.failure()) return *failure;
    std::vector<FileEntry> entries;
    for (auto& database : live->databases) entries.push_back(std::move(database.entry));
    return entries;
}

Result<LiveDatabases> examine_live_databases(const std::filesystem::path& data_dir) {
    return list_live_databases(data_dir, true);
}

}  // namespace vorlane::backups
