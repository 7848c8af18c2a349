#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace vorlane::sqlite {

// One open database connection; closed when it goes away. A failure's message is SQLite's own text,
// for the caller to turn into its French sentence. Statements on a closed connection fail.
class Connection {
public:
    Connection() = default;
    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    // Opens `path` with SQLite's open flags.
    static Result<Connection> open(const std::string& path, int flags);
    // The same, then sets the busy timeout; a timeout that cannot be set fails the open.
    static Result<Connection> open(const std::string& path, int flags, int busy_timeout_ms);

    // Lets statements that find the file locked retry for `milliseconds`.
    Status set_busy_timeout(int milliseconds);

    // Runs one or more statements separated by semicolons.
    Status execute(std::string_view sql);

    std::string last_error() const;
    sqlite3* handle() const { return db_; }
    bool is_open() const { return db_ != nullptr; }

private:
    explicit Connection(sqlite3* db) : db_(db) {}
    sqlite3* db_ = nullptr;
};

enum class Step { row, done, failed };

// One prepared statement; finalized when it goes away.
class Statement {
public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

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
    sqlite3_stmt* statement_ = nullptr;
};

// An open transaction, rolled back when it goes away without a commit.
class Transaction {
public:
    static Result<Transaction> begin(Connection& connection);
    Transaction(Transaction&& other) noexcept;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    Transaction& operator=(Transaction&&) = delete;
    ~Transaction();

    Status commit();

private:
    explicit Transaction(Connection& connection) : connection_(&connection) {}
    Connection* connection_;
};

// One run of SQLite's online backup from `source`'s main schema over `destination`'s; finished when it
// goes away (a copy that did not end rolls back on the destination).
class OnlineBackup {
public:
    // Nothing when SQLite refuses to start the copy.
    static std::optional<OnlineBackup> start(Connection& destination, Connection& source);
    OnlineBackup(OnlineBackup&& other) noexcept;
    OnlineBackup(const OnlineBackup&) = delete;
    OnlineBackup& operator=(const OnlineBackup&) = delete;
    OnlineBackup& operator=(OnlineBackup&&) = delete;
    ~OnlineBackup();

    sqlite3_backup* handle() const { return backup_; }

private:
    explicit OnlineBackup(sqlite3_backup* backup) : backup_(backup) {}
    sqlite3_backup* backup_;
};

}  // namespace vorlane::sqlite
