#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/result.hpp"

namespace vorlane::backups {

// A damaged live database and the name, beside it, under which the restore keeps it.
struct SetAside {
    std::string target;
    std::string aside;
    bool operator==(const SetAside&) const = default;
};

// `restore-journal.json`: the restore under way, from the moment the pending file is taken until the
// outcome is written. A start that finds it finishes that restore instead of losing it.
struct RestoreJournal {
    std::string backup_id;
    // Known once the safety backup is written: from then on live files may have been written over.
    std::optional<std::string> safety_id;
    std::vector<SetAside> set_aside;
    bool operator==(const RestoreJournal&) const = default;
};

// Writes the journal whole and flushed to disk (a crash leaves the old or the new one).
Status write_restore_journal(const std::filesystem::path& file, const RestoreJournal& journal);

// Nothing when there is no journal; a failure when there is one that cannot be read.
Result<std::optional<RestoreJournal>> read_restore_journal(const std::filesystem::path& file);

}  // namespace vorlane::backups
