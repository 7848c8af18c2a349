#include "backups/integrity.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "backups/files.hpp"

namespace vorlane::backups {

namespace {

constexpr const char* unreachable = "Base de sauvegarde inaccessible.";
constexpr const char* not_sqlite = "Base SQLite invalide.";
constexpr int busy_timeout_ms = 5000;
constexpr int reading = SQLITE_OPEN_READONLY | SQLITE_OPEN_EXRESCODE;
// The first bytes of every SQLite database file and of every rollback journal.
constexpr std::string_view database_header{"SQLite format 3\0", 16};
constexpr std::string_view journal_header{"\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8};

bool begins_with(const std::string& path, std::string_view header) {
    return read_file_start(path, header.size()) == header;
}

bool is_missing(const std::string& path) {
    struct stat metadata {};
    return path.find('\0') == std::string::npos && ::stat(path.c_str(), &metadata) != 0 && errno == ENOENT;
}

// A check that could not run. Being locked past the busy timeout or failing to read says nothing about
// the file; a locked one is only busy. Otherwise SQLite found the file not to be a database or corrupt.
DatabaseCheck failed_check(sqlite::Connection& connection) {
    const int code = sqlite3_extended_errcode(connection.handle()) & 0xff;
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED) return {DatabaseState::busy, Failure{database_busy}};
    if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT) return {DatabaseState::damaged, Failure{not_sqlite}};
    return {DatabaseState::unreachable, Failure{not_sqlite}};
}

// SQLite's quick check of the file, through a read-only connection.
DatabaseCheck quick_check(const std::string& path) {
    auto connection = sqlite::Connection::open(path, reading);
    if (!connection) {
        return {is_missing(path) ? DatabaseState::missing : DatabaseState::unreachable, Failure{unreachable}};
    }
    if (!connection->set_busy_timeout(busy_timeout_ms)) return {DatabaseState::unreachable, Failure{"Base occupée."}};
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

// Whether reading the database fails on a hot journal.
bool meets_hot_journal(const std::string& path) {
    auto reader = sqlite::Connection::open(path, reading, busy_timeout_ms);
    if (!reader) return false;
    const auto schema = sqlite::Statement::prepare(*reader, "SELECT count(*) FROM sqlite_master");
    return !schema && sqlite3_extended_errcode(reader->handle()) == SQLITE_READONLY_ROLLBACK;
}

}  // namespace

bool recover_hot_journal(const std::string& path) {
    if (!meets_hot_journal(path)) return false;
    if (!begins_with(path, database_header) || !begins_with(path + "-journal", journal_header)) return false;
    // Never created: the database is there, and its first read rolls the journal back.
    auto writer = sqlite::Connection::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_EXRESCODE, busy_timeout_ms);
    return writer && writer->execute("SELECT count(*) FROM sqlite_master").ok();
}

DatabaseCheck examine_database(const std::string& path) {
    auto check = quick_check(path);
    if (check.state == DatabaseState::unreachable && recover_hot_journal(path)) return quick_check(path);
    return check;
}

Result<sqlite::Connection> check_database_integrity(const std::string& path) {
    return std::move(examine_database(path).connection);
}

}  // namespace vorlane::backups
