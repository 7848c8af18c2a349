#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "support/handle.hpp"
#include "support/result.hpp"

namespace vorlane::sqlite {

// One open database connection; closed when it goes away. The failures of this layer are internal:
// their cause is SQLite's own text, and the caller gives them its French sentence. Statements on a
// closed connection fail.
class Connection {
public:
    Connection() = default;

    // Opens `path` with SQLite's open flags. Every database file of the program is opened here, and
    // only when `path` holds no NUL and the database and each of its side files (`-journal`, `-wal`,
    // `-shm`) that exists is a regular file: SQLite opens and reads its journal before the first read
    // of the database, and a named pipe there would make it wait for ever for a writer; a device or a
    // folder is no database either. A pipe that takes a file's place later, before SQLite opens that
    // file (a journal is opened at a later read or write), is refused then, without waiting.
    static Result<Connection> open(const std::string& path, int flags);
    // The same, then sets the busy timeout; a timeout that cannot be set fails the open.
    static Result<Connection> open(const std::string& path, int flags, int busy_timeout_ms);

    // Lets statements that find the file locked retry for `milliseconds`.
    Status set_busy_timeout(int milliseconds);

    // Runs one or more statements separated by semicolons.
    Status execute(std::string_view sql);

    std::string last_error() const;
    sqlite3* handle() const { return db_.get(); }
    bool is_open() const { return static_cast<bool>(db_); }

private:
    explicit Connection(sqlite3* db) : db_(db) {}
    Handle<sqlite3*, sqlite3_close_v2> db_;
};

enum class Step { row, done, failed };

// One prepared statement; finalized when it goes away.
class Statement {
public:
    static Result<Statement> prepare(Connection& connection, std::string_view sql);

    bool bind(int index, std::string_view text);
    bool bind(int index, std::int64_t number);
    Step step();

    // The column as text when it holds text that is valid UTF-8; nothing otherwise (NULL, a number,
    // a blob, or bytes that are not UTF-8).
    std::optional<std::string> text(int column) const;
    std::optional<std::int64_t> integer(int column) const;

private:
    explicit Statement(sqlite3_stmt* statement) : statement_(statement) {}
    Handle<sqlite3_stmt*, sqlite3_finalize> statement_;
};

// An open transaction, rolled back when it goes away still open. It ends once: by `commit`, by
// `rollback`, or by going away; ending it again fails without touching the connection.
class Transaction {
public:
    // SQLite's `BEGIN` kinds: `deferred` takes its locks on first use, `immediate` takes the write lock
    // at once, `exclusive` keeps every other connection out (readers too, outside WAL mode).
    enum class Kind { deferred, immediate, exclusive };

    static Result<Transaction> begin(Connection& connection, Kind kind = Kind::deferred);

    // Makes the changes durable; when SQLite refuses, the transaction is rolled back.
    Status commit();
    // Undoes the changes.
    Status rollback();
    bool is_open() const { return static_cast<bool>(connection_); }

private:
    explicit Transaction(Connection& connection) : connection_(&connection) {}
    // Rolls back what SQLite still holds open; a failed statement may have rolled back already.
    static void roll_back_if_open(Connection* connection);
    Handle<Connection*, roll_back_if_open> connection_;
};

// One step of an online backup: `sqlite3_backup_step` itself, replaceable where a test must make
// SQLite answer busy or locked.
using BackupStepper = std::function<int(sqlite3_backup*, int pages)>;

// One run of SQLite's online backup from `source`'s main schema over `destination`'s; finished when it
// goes away (a copy that did not end rolls back on the destination).
class OnlineBackup {
public:
    static Result<OnlineBackup> start(Connection& destination, Connection& source);

    enum class Progress { more, done, busy, failed };
    // Copies up to `pages` pages (all that are left when negative). `busy` means that another
    // connection holds a lock that the step needs; the copy may be stepped again later. Any other
    // refusal (a locked destination among them) fails the copy.
    Progress step(int pages, const BackupStepper& stepper = sqlite3_backup_step);
    // Steps `pages` at a time until the copy is done; any answer but progress fails it.
    Status copy_all(int pages);

private:
    explicit OnlineBackup(sqlite3_backup* backup) : backup_(backup) {}
    Handle<sqlite3_backup*, sqlite3_backup_finish> backup_;
    int last_code_ = SQLITE_OK;
};

}  // namespace vorlane::sqlite
