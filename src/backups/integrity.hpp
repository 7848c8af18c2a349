#pragma once

#include <string>

#include "support/result.hpp"
#include "support/sqlite.hpp"

namespace vorlane::backups {

// A database that another connection keeps locked past the busy timeout: busy, not invalid.
inline constexpr Sentence database_busy = "Base occupée : réessayez dans un instant.";

// Opens the database file read-only (never creating it) with a 5-second busy timeout and has SQLite's
// quick check confirm it; the open connection is handed over to the caller.
Result<sqlite::Connection> check_database_integrity(const std::string& path);

// What a check found of a file.
enum class DatabaseState {
    sound,
    missing,      // no such file
    damaged,      // not a database, or it fails the quick check
    busy,         // locked by another connection past the busy timeout
    unreachable,  // it could not be examined otherwise: access refused, read error
};

struct DatabaseCheck {
    DatabaseState state;
    Result<sqlite::Connection> connection;  // as `check_database_integrity` gives it
};

// The check, telling a damaged file from one that is missing or could not be examined. A hot journal
// that a writer left is rolled back first (`recover_hot_journal`).
DatabaseCheck examine_database(const std::string& path);

// A writer that died in the middle of a transaction leaves a hot journal beside a database in
// rollback-journal mode, and a read-only connection, which cannot roll it back, fails every read.
// Rolls it back as SQLite's read-write open does, but only when the database and the journal both
// begin with SQLite's own headers: nothing else is ever opened for writing. True when it did.
bool recover_hot_journal(const std::string& path);

}  // namespace vorlane::backups
