#include "backups/write_backup.hpp"

#include <unistd.h>

#include <future>
#include <system_error>

#include "backups/database_list.hpp"
#include "backups/files.hpp"
#include "backups/integrity.hpp"
#include "backups/layout.hpp"
#include "backups/unfinished_backups.hpp"
#include "support/sqlite.hpp"

namespace vorlane::backups {

namespace {

constexpr const char* copy_failed = "Échec de sauvegarde : base occupée ou disque plein.";
constexpr const char* source_unreachable = "Base de sauvegarde inaccessible.";
constexpr int source_flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_EXRESCODE;
constexpr int copy_flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
constexpr int busy_timeout_ms = 5000;
constexpr int pages_per_step = 100;

// Keeps one read transaction open on the source for the whole copy. SQLite restarts an online backup
// whenever another connection writes the source between two steps; reading one snapshot throughout
// makes the copy end however busy the writers are (in WAL mode they go on writing meanwhile).
Status hold_read_snapshot(sqlite::Connection& source) {
    if (!source.execute("BEGIN; SELECT count(*) FROM sqlite_master")) return Failure{copy_failed};
    return success();
}

// Copies the source's snapshot page by page into a new file. The copy is written without a journal
// and without syncing: a copy that fails is removed whole, so neither would ever serve, and the
// finished copy is flushed once. It ends in rollback-journal form, one self-contained file that
// reading leaves alone (a WAL copy would grow -wal and -shm files beside it).
Status copy_database(sqlite::Connection& source, const std::filesystem::path& copy_path) {
    auto copy = sqlite::Connection::open(copy_path.string(), copy_flags, busy_timeout_ms);
    if (!copy || !copy->execute("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF")) return Failure{copy_failed};
    if (auto held = hold_read_snapshot(source); !held) return held;
    {
        auto backup = sqlite::OnlineBackup::start(*copy, source);
        if (!backup) return Failure{copy_failed};
        for (int result = SQLITE_OK; result != SQLITE_DONE;) {
            result = sqlite3_backup_step(backup->handle(), pages_per_step);
            if (result != SQLITE_OK && result != SQLITE_DONE) return Failure{copy_failed};
        }
    }
    (void)source.execute("COMMIT");  // lets the writers of a rollback-journal source in again
    if (!copy->execute("PRAGMA journal_mode=DELETE")) return Failure{copy_failed};
    return success();
}

// Copies one live database. A failure that the source itself explains (missing, not a database,
// damaged) is told with the source named; anything else is a busy database or a full disk.
Status copy_source(const std::string& target, const std::filesystem::path& copy_path) {
    if (target.find('\0') != std::string::npos) return naming_database(Failure{source_unreachable}, target);
    auto source = sqlite::Connection::open(target, source_flags, busy_timeout_ms);
    if (!source) return naming_database(Failure{source_unreachable}, target);
    auto copied = copy_database(*source, copy_path);
    if (copied) return copied;
    *source = sqlite::Connection{};
    if (auto checked = check_database_integrity(target); !checked) return naming_database(checked.failure(), target);
    return copied;
}

// Checks the finished copy while it is flushed to disk. The copy holds the very pages of the snapshot
// that was read, so its quick check proves the source's snapshot sound too; when it fails, the source
// is checked again to tell a damaged source from a copy that went wrong.
Status check_copy(const std::string& target, const std::filesystem::path& copy_path) {
    auto flushed = std::async(std::launch::async, [&copy_path] { return flush_to_disk(copy_path); });
    auto checked = check_database_integrity(copy_path.string());
    if (!flushed.get()) return Failure{copy_failed};
    if (checked) return success();
    if (auto source = check_database_integrity(target); !source) return naming_database(source.failure(), target);
    return checked.failure();
}

Status save_entry(const FileEntry& entry, const std::filesystem::path& folder) {
    const auto copy_path = folder / entry.file;
    if (auto copied = copy_source(entry.target, copy_path); !copied) return copied;
    return check_copy(entry.target, copy_path);
}

Result<Manifest> write_backup_as(const std::filesystem::path& data_dir, Manifest manifest, WallClock clock) {
    std::error_code error;
    std::filesystem::create_directories(backups_folder(data_dir), error);
    if (error) return Failure{"Dossier de sauvegardes inaccessible."};
    remove_unfinished_backups(data_dir);
    auto claim = BackupFolderClaim::create(backup_folder(data_dir, manifest.id));
    if (!claim) return Failure{"Sauvegarde déjà existante ou dossier inaccessible."};
    const auto folder = backup_folder(data_dir, manifest.id);
    for (const auto& entry : manifest.files) {
        if (auto saved = save_entry(entry, folder); !saved) return saved.failure();
    }
    manifest.created_at = unix_millis(clock());
    // Durable once the manifest, the folder's entries and the folder itself are on disk.
    if (!replace_file(folder / manifest_name, serialize_manifest(manifest)) || !claim->flush() ||
        !flush_to_disk(backups_folder(data_dir))) {
        return Failure{"Écriture du manifeste impossible."};
    }
    claim->keep();
    return manifest;
}

Manifest new_manifest(WallClock clock) {
    return {make_backup_id(clock(), static_cast<std::uint32_t>(::getpid())), 0, {}};
}

}  // namespace

Result<Manifest> write_backup(const std::filesystem::path& data_dir, WallClock clock) {
    auto manifest = new_manifest(clock);
    auto files = collect_backup_files(data_dir);
    if (!files) return files.failure();
    manifest.files = std::move(*files);
    return write_backup_as(data_dir, std::move(manifest), clock);
}

Result<Manifest> write_backup_of(const std::filesystem::path& data_dir, std::vector<FileEntry> files,
                                 WallClock clock) {
    auto manifest = new_manifest(clock);
    manifest.files = std::move(files);
    return write_backup_as(data_dir, std::move(manifest), clock);
}

}  // namespace vorlane::backups
