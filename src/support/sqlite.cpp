/*
 * Wraps SQLite's C interface in owning types whose failures carry SQLite's own text as their
 * cause. Every open first passes check_openable, which installs, once per process, an open that
 * refuses named pipes and rejects non-regular database and side files. Transactions run plain
 * BEGIN, COMMIT and ROLLBACK through execute; a Transaction and an OnlineBackup hold their
 * connections by pointer or handle, so those must stay open while they live.
 */
#include "support/sqlite.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

#include "support/unique_fd.hpp"
#include "support/utf8.hpp"

namespace vorlane::sqlite {

namespace {

// The files that SQLite keeps beside a database and opens on its own.
constexpr std::array<const char*, 3> side_file_suffixes = {"-journal", "-wal", "-shm"};

// Whether `file` exists as something else than a regular file (links followed).
bool is_not_regular(const std::string& file) {
    struct stat metadata {};
    // A failed stat, as for a side file that does not exist, counts as no obstacle.
    return ::stat(file.c_str(), &metadata) == 0 && !S_ISREG(metadata.st_mode);
}

// Every file that SQLite opens, the side files that it opens only at a later read or write included:
// a named pipe, which such a file may have become since the database was opened, is refused once
// opened without waiting, for opening or reading one would wait for ever for a writer.
int open_refusing_pipes(const char* file, int flags, int mode) {
    // With O_NONBLOCK, opening a pipe returns at once instead of waiting for its other end.
    UniqueFd fd(::open(file, flags | O_NONBLOCK, mode));
    if (!fd) return -1;
    struct stat metadata {};
    const int status = ::fcntl(fd.get(), F_GETFL);
    // The non-blocking flag is then set back to what the caller asked: flags without O_NONBLOCK
    // give a blocking descriptor.
    if (::fstat(fd.get(), &metadata) != 0 || S_ISFIFO(metadata.st_mode) || status < 0 ||
        ::fcntl(fd.get(), F_SETFL, (status & ~O_NONBLOCK) | (flags & O_NONBLOCK)) != 0) {
        // Closed before errno is set, because closing may change errno.
        fd = UniqueFd();
        errno = ENXIO;
        return -1;
    }
    return fd.take();
}

// Puts `open_refusing_pipes` in place of the system's open in SQLite's file layer, once for the process.
bool guard_file_opens() {
    // A function-local static runs this once even when several threads open at the same time; a
    // failure is remembered too.
    static const bool guarded = [] {
        sqlite3_vfs* files = sqlite3_vfs_find(nullptr);
        // xSetSystemCall exists only from version 3 of the file layer; a null name to
        // sqlite3_vfs_find gives the default layer.
        return files != nullptr && files->iVersion >= 3 && files->xSetSystemCall != nullptr &&
               files->xSetSystemCall(files, "open", reinterpret_cast<sqlite3_syscall_ptr>(&open_refusing_pipes)) ==
                   SQLITE_OK;
    }();
    return guarded;
}

Status check_openable(const std::string& path) {
    if (!guard_file_opens()) return Failure::internal("SQLite's opening of files cannot be guarded");
    // A NUL would cut c_str() short, so SQLite would open another path than the one checked.
    if (path.find('\0') != std::string::npos) return Failure::internal("a database path holds a NUL character");
    if (is_not_regular(path)) return Failure::internal("not a regular file: " + path);
    for (const char* suffix : side_file_suffixes) {
        if (is_not_regular(path + suffix)) return Failure::internal("not a regular file: " + path + suffix);
    }
    return success();
}

}  // namespace

Result<Connection> Connection::open(const std::string& path, int flags) {
    if (auto failure = check_openable(path).failure()) return *failure;
    sqlite3* db = nullptr;
    const int code = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    Connection connection(db);  // closes the handle on every path, failed opens included
    if (code != SQLITE_OK) {
        // A null handle means SQLite could not allocate one, leaving only the code's generic text.
        return Failure::internal(db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code));
    }
    return connection;
}

Result<Connection> Connection::open(const std::string& path, int flags, int busy_timeout_ms) {
    auto connection = open(path, flags);
    if (!connection) return connection;
    if (auto failure = connection->set_busy_timeout(busy_timeout_ms).failure()) return *failure;
    return connection;
}

Status Connection::set_busy_timeout(int milliseconds) {
    if (!db_) return Failure::internal("no connection");
    const int code = sqlite3_busy_timeout(db_.get(), milliseconds);
    if (code != SQLITE_OK) return Failure::internal(sqlite3_errstr(code));
    return success();
}

Status Connection::execute(std::string_view sql) {
    if (!db_) return Failure::internal("no connection");
    const std::string statements(sql);
    char* message = nullptr;
    if (sqlite3_exec(db_.get(), statements.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        // SQLite may give no message, as when out of memory; the connection's last error is used
        // then.
        std::string text = message != nullptr ? message : last_error();
        sqlite3_free(message);
        return Failure::internal(std::move(text));
    }
    return success();
}

std::string Connection::last_error() const { return db_ ? sqlite3_errmsg(db_.get()) : "no connection"; }

Result<Statement> Statement::prepare(Connection& connection, std::string_view sql) {
    if (!connection.is_open()) return Failure::internal(connection.last_error());
    sqlite3_stmt* statement = nullptr;
    // Passing the length lets the text lack a terminator; only the first statement is compiled and
    // the rest is ignored.
    const int code =
        sqlite3_prepare_v2(connection.handle(), sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
    // SQL holding only white space or comments compiles to no statement and is refused too.
    if (code != SQLITE_OK || statement == nullptr) {
        sqlite3_finalize(statement);
        return Failure::internal(connection.last_error());
    }
    return Statement(statement);
}

bool Statement::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the text may end right after bind; indexes
    // start at 1.
    return sqlite3_bind_text64(statement_.get(), index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) ==
           SQLITE_OK;
}

bool Statement::bind(int index, std::int64_t number) {
    return sqlite3_bind_int64(statement_.get(), index, number) == SQLITE_OK;
}

Step Statement::step() {
    switch (sqlite3_step(statement_.get())) {
        case SQLITE_ROW: return Step::row;
        case SQLITE_DONE: return Step::done;
        default: return Step::failed;
    }
}

std::optional<std::string> Statement::text(int column) const {
    // The type is checked first because sqlite3_column_text would turn a number into text.
    if (sqlite3_column_type(statement_.get(), column) != SQLITE_TEXT) return std::nullopt;
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_.get(), column));
    if (bytes == nullptr) return std::nullopt;
    // The length is read after the text, the order in which SQLite makes them match; NUL bytes
    // inside are kept.
    std::string value(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement_.get(), column)));
    if (!is_valid_utf8(value)) return std::nullopt;
    return value;
}

std::optional<std::int64_t> Statement::integer(int column) const {
    // A REAL column or text such as "5" gives nothing: nothing is converted.
    if (sqlite3_column_type(statement_.get(), column) != SQLITE_INTEGER) return std::nullopt;
    return sqlite3_column_int64(statement_.get(), column);
}

namespace {

constexpr const char* already_ended = "transaction already ended";

const char* begin_statement(Transaction::Kind kind) {
    switch (kind) {
        case Transaction::Kind::immediate: return "BEGIN IMMEDIATE";
        case Transaction::Kind::exclusive: return "BEGIN EXCLUSIVE";
        case Transaction::Kind::deferred: break;
    }
    return "BEGIN DEFERRED";
}

}  // namespace

Result<Transaction> Transaction::begin(Connection& connection, Kind kind) {
    auto begun = connection.execute(begin_statement(kind));
    if (auto failure = begun.failure()) return *failure;
    // Built only once BEGIN succeeded, so a failed begin leaves nothing to roll back.
    return Transaction(connection);
}

void Transaction::roll_back_if_open(Connection* connection) {
    // Autocommit off means a transaction is still open; the rollback's failure is dropped, since
    // this also runs at destruction.
    if (sqlite3_get_autocommit(connection->handle()) == 0) (void)connection->execute("ROLLBACK");
}

Status Transaction::commit() {
    // Taking the pointer ends the transaction: the destructor then does nothing, and a second
    // commit or rollback fails.
    Connection* connection = connection_.take();
    if (connection == nullptr) return Failure::internal(already_ended);
    auto committed = connection->execute("COMMIT");
    // A refused COMMIT, such as a busy one, can leave the transaction open; it is rolled back
    // here.
    if (!committed) roll_back_if_open(connection);
    return committed;
}

Status Transaction::rollback() {
    Connection* connection = connection_.take();
    if (connection == nullptr) return Failure::internal(already_ended);
    // SQLite may already have rolled back after a failed statement, leaving nothing to undo.
    if (sqlite3_get_autocommit(connection->handle()) != 0) return success();
    return connection->execute("ROLLBACK");
}

Result<OnlineBackup> OnlineBackup::start(Connection& destination, Connection& source) {
    sqlite3_backup* backup = sqlite3_backup_init(destination.handle(), "main", source.handle(), "main");
    if (backup == nullptr) return Failure::internal(destination.last_error());
    return OnlineBackup(backup);
}

OnlineBackup::Progress OnlineBackup::step(int pages, const BackupStepper& stepper) {
    last_code_ = stepper(backup_.get(), pages);
    switch (last_code_) {
        case SQLITE_OK: return Progress::more;
        case SQLITE_DONE: return Progress::done;
        case SQLITE_BUSY: return Progress::busy;
        default: return Progress::failed;
    }
}

Status OnlineBackup::copy_all(int pages) {
    // Negative pages copy everything in one step; busy is not retried here and fails like any
    // other refusal.
    for (;;) {
        switch (step(pages)) {
            case Progress::more: break;
            case Progress::done: return success();
            case Progress::busy:
            case Progress::failed: return Failure::internal(sqlite3_errstr(last_code_));
        }
    }
}

}  // namespace vorlane::sqlite
