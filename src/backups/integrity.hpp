#pragma once

#include <string>

#include "support/result.hpp"
#include "support/sqlite.hpp"

namespace vorlane::backups {

// Opens the database file read-only (never creating it) with a 5-second busy timeout and has SQLite's
// quick check confirm it; the open connection is handed over to the caller.
Result<sqlite::Connection> check_database_integrity(const std::string& path);

// A failure of a live database with that database named, so that the user knows which file to mend.
Failure naming_database(const Failure& failure, const std::string& path);

}  // namespace vorlane::backups
