#include "backups/unfinished_backups.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "backups/backup_id.hpp"
#include "backups/layout.hpp"

namespace vorlane::backups {

namespace {

// The writer's trace in a backup folder that it is writing: a file that names this very folder (its
// device and inode numbers), so that a folder made or copied by anyone else never bears it.
constexpr const char* trace_name = ".unfinished-backup";

int open_folder(const std::filesystem::path& folder) {
    return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

std::optional<std::string> identity_of(int folder_fd) {
    struct stat metadata {};
    if (::fstat(folder_fd, &metadata) != 0) return std::nullopt;
    return std::to_string(metadata.st_dev) + ":" + std::to_string(metadata.st_ino);
}

bool leave_trace(int folder_fd) {
    const auto identity = identity_of(folder_fd);
    if (!identity) return false;
    UniqueFd trace(::openat(folder_fd, trace_name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    return trace && write_all(trace.get(), *identity) && close_now(trace);
}

// Whether the folder bears the trace of the writer that made it.
bool bears_trace(int folder_fd) {
    const auto identity = identity_of(folder_fd);
    UniqueFd trace(::openat(folder_fd, trace_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat metadata {};
    if (!identity || !trace || ::fstat(trace.get(), &metadata) != 0 || !S_ISREG(metadata.st_mode)) return false;
    std::string content(identity->size() + 1, '\0');
    const ssize_t count = ::read(trace.get(), content.data(), content.size());
    return count >= 0 && content.substr(0, static_cast<std::size_t>(count)) == *identity;
}

bool lock_folder(int fd, int mode) {
    for (;;) {
        if (::flock(fd, mode) == 0) return true;
        if (errno != EINTR) return false;
    }
}

// The names of the database copies (`vorlane.db`, `engine.db`, `database-{applicationId}.sqlite`) and
// of their SQLite companion files.
bool is_copy_name(std::string_view name) {
    for (const std::string_view companion : {"-journal", "-wal", "-shm"}) {
        if (name.ends_with(companion)) name.remove_suffix(companion.size());
    }
    if (name == settings_db_name || name == engine_db_name) return true;
    constexpr std::string_view prefix = "database-", suffix = ".sqlite";
    if (!name.starts_with(prefix) || !name.ends_with(suffix)) return false;
    const auto application_id = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    return application_id.size() >= 17 && application_id.size() <= 20 &&
           std::all_of(application_id.begin(), application_id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether a backup's writer makes a file of this name in its folder.
bool is_written_by_backups(const std::string& name) {
    return name == manifest_name || is_temporary_of(name, manifest_name) || is_copy_name(name);
}

// Removes what a backup writes in `folder`, the manifest first so that the folder is no backup while
// its copies go, the trace last so that a clean-up cut short is taken up again, then the folder itself
// if nothing else is left in it.
void remove_backup_files(const std::filesystem::path& folder) {
    ::unlink((folder / manifest_name).c_str());
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    for (const std::filesystem::directory_iterator end; !error && entries != end; entries.increment(error)) {
        std::error_code unknown_kind;
        const auto kind = entries->symlink_status(unknown_kind).type();
        if (kind == std::filesystem::file_type::regular && is_written_by_backups(entries->path().filename().string())) {
            ::unlink(entries->path().c_str());
        }
    }
    ::unlink((folder / trace_name).c_str());
    ::rmdir(folder.c_str());
}

bool has_manifest(const std::filesystem::path& folder) {
    struct stat metadata {};
    return ::lstat((folder / manifest_name).c_str(), &metadata) == 0 || errno != ENOENT;
}

void remove_if_abandoned(const std::filesystem::path& folder) {
    const UniqueFd opened(open_folder(folder));  // a link is refused here
    if (!opened) return;
    // Taken without waiting: a writer that holds the lock is alive and owns the folder.
    if (lock_folder(opened.get(), LOCK_EX | LOCK_NB) && bears_trace(opened.get()) && !has_manifest(folder)) {
        remove_backup_files(folder);
    }
}

}  // namespace

std::optional<BackupFolderClaim> BackupFolderClaim::create(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0755) != 0) return std::nullopt;
    BackupFolderClaim claim(folder, UniqueFd(open_folder(folder)));
    const int fd = claim.lock_.get();
    if (fd < 0 || !lock_folder(fd, LOCK_EX)) return std::nullopt;
    // Locked before the trace is left: no clean-up takes the folder for a leftover meanwhile.
    if (!leave_trace(fd)) return std::nullopt;
    return claim;
}

void BackupFolderClaim::keep() {
    kept_ = true;
    ::unlink((folder_ / trace_name).c_str());
}

BackupFolderClaim::BackupFolderClaim(BackupFolderClaim&& other) noexcept
    : folder_(std::exchange(other.folder_, {})), lock_(std::move(other.lock_)), kept_(other.kept_) {}

BackupFolderClaim::~BackupFolderClaim() {
    if (folder_.empty()) return;
    if (!kept_) remove_backup_files(folder_);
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
