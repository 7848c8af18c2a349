#pragma once

#include <string>

#include "backups/restore_journal.hpp"

namespace vorlane::backups {

// Where a damaged live database is kept: beside it, "<name>.damaged-<UTC date and time>", with a
// counter when that name is taken. Never the name of an existing file.
SetAside plan_set_aside(const std::string& target);

// Moves the database and its -wal, -journal and -shm companions to the aside name, replacing nothing.
// Done once: when the aside file is there already, nothing more is moved.
Status set_aside(const SetAside& item);

}  // namespace vorlane::backups
