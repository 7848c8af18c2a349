#include "backups/unfinished_backups.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "backups/backup_id.hpp"
#include "backups/layout.hpp"

namespace vorlane::backups {

namespace {

int open_folder(const std::filesystem::path& folder) {
    return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool lock_folder(int fd, int mode) {
    for (;;) {
        if (::flock(fd, mode) == 0) return true;
        if (errno != EINTR) return false;
    }
}

bool has_manifest(const std::filesystem::path& folder) {
    struct stat metadata {};
    return ::lstat((folder / manifest_name).c_str(), &metadata) == 0 || errno != ENOENT;
}

void remove_if_abandoned(const std::filesystem::path& folder) {
    const FileDescriptor opened(open_folder(folder));  // a link is refused here
    if (opened.get() < 0) return;
    // Taken without waiting: a writer that holds the lock is alive and owns the folder.
    if (lock_folder(opened.get(), LOCK_EX | LOCK_NB) && !has_manifest(folder)) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
}

}  // namespace

std::optional<BackupFolderClaim> BackupFolderClaim::create(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0755) != 0) return std::nullopt;
    BackupFolderClaim claim(folder, FileDescriptor(open_folder(folder)));
    const int fd = claim.lock_.get();
    if (fd < 0 || !lock_folder(fd, LOCK_EX)) return std::nullopt;
    // Another backup's clean-up may have taken the folder for a leftover between its creation and the
    // lock: a removed folder has no links left.
    struct stat metadata {};
    if (::fstat(fd, &metadata) != 0 || metadata.st_nlink == 0) return std::nullopt;
    return claim;
}

BackupFolderClaim::BackupFolderClaim(BackupFolderClaim&& other) noexcept
    : folder_(std::exchange(other.folder_, {})), lock_(std::move(other.lock_)), kept_(other.kept_) {}

BackupFolderClaim::~BackupFolderClaim() {
    if (folder_.empty()) return;
    if (!kept_) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

void remove_unfinished_backups(const std::filesystem::path& data_dir) {
    std::error_code error;
    std::filesystem::directory_iterator entries(backups_folder(data_dir), error);
    if (error) return;
    for (const std::filesystem::directory_iterator end; entries != end; entries.increment(error)) {
        if (error) return;
        if (!is_valid_backup_id(entries->path().filename().string())) continue;
        remove_if_abandoned(entries->path());
    }
}

}  // namespace vorlane::backups
