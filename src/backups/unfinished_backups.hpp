#pragma once

#include <filesystem>
#include <optional>

#include "backups/files.hpp"

namespace vorlane::backups {

// A backup folder being written. The writer holds an exclusive lock on the folder for as long as it
// works, so that no one mistakes it for the leftover of a backup that died, and leaves in it a trace
// that names the folder, which only it makes; unless the backup is kept, what it wrote there is
// removed, and the folder with it once empty. A writer killed outright loses its lock with its
// process, and its folder, which bears its trace, becomes a leftover.
class BackupFolderClaim {
public:
    // Creates the folder (which must not exist yet), locks it and leaves the trace; nothing when any
    // of these fails.
    static std::optional<BackupFolderClaim> create(const std::filesystem::path& folder);
    BackupFolderClaim(BackupFolderClaim&& other) noexcept;
    BackupFolderClaim(const BackupFolderClaim&) = delete;
    BackupFolderClaim& operator=(const BackupFolderClaim&) = delete;
    BackupFolderClaim& operator=(BackupFolderClaim&&) = delete;
    ~BackupFolderClaim();

    // The backup is complete (its manifest written): the folder stays, without the trace.
    void keep();

private:
    BackupFolderClaim(std::filesystem::path folder, UniqueFd lock)
        : folder_(std::move(folder)), lock_(std::move(lock)) {}
    std::filesystem::path folder_;
    UniqueFd lock_;  // the folder, opened to hold its lock
    bool kept_ = false;
};

// Clears every folder of the backups folder that is named like a backup, bears the trace of the writer
// that made it, has no `manifest.json` and is locked by no running writer: what a backup killed
// part-way (or that could not clean up after itself) left behind. Only the files that a backup writes
// are removed, by their names, and the folder once it is empty: a folder that no writer made (by hand,
// or copied, even from a leftover) is never touched, a user's file in a leftover stays, and links are
// left alone.
void remove_unfinished_backups(const std::filesystem::path& data_dir);

}  // namespace vorlane::backups
