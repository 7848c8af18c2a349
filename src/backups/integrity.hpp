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

// The check, telling a damaged file from one that is missing or could not be examined.
DatabaseCheck examine_database(const std::string& path);

}  // namespace vorlane::backups
