#include "support/sqlite.hpp"

#include <utility>

#include "support/utf8.hpp"

namespace vorlane::sqlite {

Connection::Connection(Connection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        if (db_ != nullptr) sqlite3_close_v2(db_);
        db_ = std::exchange(other.db_, nullptr);
    }
    return *this;
}

Connection::~Connection() {
    if (db_ != nullptr) sqlite3_close_v2(db_);
}

Result<Connection> Connection::open(const std::string& path, int flags) {
    sqlite3* db = nullptr;
    const int code = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    Connection connection(db);  // closes the handle on every path, failed opens included
    if (code != SQLITE_OK) {
        return Failure{db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code)};
    }
    return connection;
}

Result<Connection> Connection::open(const std::string& path, int flags, int busy_timeout_ms) {
    auto connection = open(path, flags);
    if (!connection) return connection;
    if (auto timeout = connection->set_busy_timeout(busy_timeout_ms); !timeout) return timeout.failure();
    return connection;
}

Status Connection::set_busy_timeout(int milliseconds) {
    if (db_ == nullptr) return Failure{"no connection"};
    const int code = sqlite3_busy_timeout(db_, milliseconds);
    if (code != SQLITE_OK) return Failure{sqlite3_errstr(code)};
    return success();
}

Status Connection::execute(std::string_view sql) {
    if (db_ == nullptr) return Failure{"no connection"};
    const std::string statements(sql);
    char* message = nullptr;
    if (sqlite3_exec(db_, statements.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message != nullptr ? message : last_error();
        sqlite3_free(message);
        return Failure{std::move(text)};
    }
    return success();
}

std::string Connection::last_error() const { return db_ != nullptr ? sqlite3_errmsg(db_) : "no connection"; }

Statement::Statement(Statement&& other) noexcept : statement_(std::exchange(other.statement_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(statement_);
        statement_ = std::exchange(other.statement_, nullptr);
    }
    return *this;
}

Statement::~Statement() { sqlite3_finalize(statement_); }

Result<Statement> Statement::prepare(Connection& connection, std::string_view sql) {
    if (!connection.is_open()) return Failure{connection.last_error()};
    sqlite3_stmt* statement = nullptr;
    const int code = sqlite3_prepare_v2(connection.handle(), sql.data(), static_cast<int>(sql.size()),
                                        &statement, nullptr);
    if (code != SQLITE_OK || statement == nullptr) {
        sqlite3_finalize(statement);
        return Failure{connection.last_error()};
    }
    return Statement(statement);
}

bool Statement::bind(int index, std::string_view text) {
    return sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) ==
           SQLITE_OK;
}

bool Statement::bind(int index, std::int64_t number) {
    return sqlite3_bind_int64(statement_, index, number) == SQLITE_OK;
}

Step Statement::step() {
    switch (sqlite3_step(statement_)) {
        case SQLITE_ROW: return Step::row;
        case SQLITE_DONE: return Step::done;
        default: return Step::failed;
    }
}

std::optional<std::string> Statement::text(int column) const {
    if (sqlite3_column_type(statement_, column) != SQLITE_TEXT) return std::nullopt;
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    if (bytes == nullptr) return std::nullopt;
    std::string value(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
    if (!is_valid_utf8(value)) return std::nullopt;
    return value;
}

std::optional<std::int64_t> Statement::integer(int column) const {
    if (sqlite3_column_type(statement_, column) != SQLITE_INTEGER) return std::nullopt;
    return sqlite3_column_int64(statement_, column);
}

Result<Transaction> Transaction::begin(Connection& connection) {
    auto begun = connection.execute("BEGIN DEFERRED");
    if (!begun) return begun.failure();
    return Transaction(connection);
}

Transaction::Transaction(Transaction&& other) noexcept : connection_(std::exchange(other.connection_, nullptr)) {}

Transaction::~Transaction() {
    if (connection_ != nullptr && sqlite3_get_autocommit(connection_->handle()) == 0) {
        (void)connection_->execute("ROLLBACK");
    }
}

Status Transaction::commit() {
    Connection* connection = std::exchange(connection_, nullptr);
    auto committed = connection->execute("COMMIT");
    if (!committed && sqlite3_get_autocommit(connection->handle()) == 0) (void)connection->execute("ROLLBACK");
    return committed;
}

std::optional<OnlineBackup> OnlineBackup::start(Connection& destination, Connection& source) {
    sqlite3_backup* backup = sqlite3_backup_init(destination.handle(), "main", source.handle(), "main");
    if (backup == nullptr) return std::nullopt;
    return OnlineBackup(backup);
}

OnlineBackup::OnlineBackup(OnlineBackup&& other) noexcept : backup_(std::exchange(other.backup_, nullptr)) {}

OnlineBackup::~OnlineBackup() {
    if (backup_ != nullptr) sqlite3_backup_finish(backup_);
}

}  // namespace vorlane::sqlite
