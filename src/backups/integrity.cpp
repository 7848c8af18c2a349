#include "backups/integrity.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "backups/files.hpp"

namespace vorlane::backups {

namespace {

constexpr const char* unreachable = "Base de sauvegarde inaccessible.";
constexpr const char* not_sqlite = "Base SQLite invalide.";

bool is_missing(const std::string& path) {
    struct stat metadata {};
    return ::stat(path.c_str(), &metadata) != 0 && errno == ENOENT;
}

// A check that could not run. Being locked past the busy timeout or failing to read says nothing about
// the file; a locked one is only busy. Otherwise SQLite found the file not to be a database or corrupt.
DatabaseCheck failed_check(sqlite::Connection& connection) {
    const int code = sqlite3_extended_errcode(connection.handle()) & 0xff;
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED) return {DatabaseState::busy, Failure{database_busy}};
    if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT) return {DatabaseState::damaged, Failure{not_sqlite}};
    return {DatabaseState::unreachable, Failure{not_sqlite}};
}

}  // namespace

DatabaseCheck examine_database(const std::string& path) {
    if (path.find('\0') != std::string::npos || is_special_file(path)) {
        return {DatabaseState::unreachable, Failure{unreachable}};
    }
    auto connection = sqlite::Connection::open(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_EXRESCODE);
    if (!connection) {
        return {is_missing(path) ? DatabaseState::missing : DatabaseState::unreachable, Failure{unreachable}};
    }
    if (!connection->set_busy_timeout(5000)) return {DatabaseState::unreachable, Failure{"Base occupée."}};
    std::optional<std::string> verdict;
    {
        auto check = sqlite::Statement::prepare(*connection, "PRAGMA quick_check(1)");
        if (!check || check->step() != sqlite::Step::row) return failed_check(*connection);
        verdict = check->text(0);
    }
    if (!verdict) return {DatabaseState::unreachable, Failure{not_sqlite}};
    if (*verdict != "ok") return {DatabaseState::damaged, Failure{"Intégrité SQLite incorrecte."}};
    return {DatabaseState::sound, std::move(*connection)};
}

Result<sqlite::Connection> check_database_integrity(const std::string& path) {
    return std::move(examine_database(path).connection);
}

}  // namespace vorlane::backups
