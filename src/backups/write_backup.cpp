#include "backups/write_backup.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <future>
#include <optional>
#include <system_error>

#include "backups/database_list.hpp"
#include "backups/files.hpp"
#include "backups/integrity.hpp"
#include "backups/layout.hpp"
#include "backups/unfinished_backups.hpp"
#include "support/sqlite.hpp"
#include "support/task_pool.hpp"

namespace vorlane::backups {

namespace {

constexpr const char* copy_failed = "Échec de sauvegarde : base occupée ou disque plein.";
constexpr const char* source_unreachable = "Base de sauvegarde inaccessible.";
constexpr int source_flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_EXRESCODE;
constexpr int copy_flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
constexpr int busy_timeout_ms = 5000;
constexpr int pages_per_step = 100;
// Measured on this kind of machine: blocks of 64 KiB read and write a file twice as fast as SQLite's
// page by page copy; blocks of 1 MiB were several times slower once a few backups had been written.
constexpr std::size_t copy_block_bytes = 64 * 1024;

// Opens one read transaction on the source and reads from it, so that it holds its snapshot until it
// ends: the copy is one snapshot, and it ends however busy the writers are (an online backup left to
// itself starts again whenever another connection writes the source between two of its steps).
Result<sqlite::Transaction> hold_read_snapshot(sqlite::Connection& source) {
    auto snapshot = sqlite::Transaction::begin(source);
    if (!snapshot || !source.execute("SELECT count(*) FROM sqlite_master")) return Failure{copy_failed};
    return snapshot;
}

std::optional<std::int64_t> number_of(sqlite::Connection& connection, std::string_view sql) {
    auto statement = sqlite::Statement::prepare(connection, sql);
    if (!statement || statement->step() != sqlite::Step::row) return std::nullopt;
    return statement->integer(0);
}

// Copies a WAL source's snapshot page by page through SQLite's online backup into a new file; its
// writers go on meanwhile. The copy is written without a journal and without syncing: a copy that
// fails is removed whole, so neither would ever serve, and the finished copy is flushed once. It ends
// in rollback-journal form, one self-contained file that reading leaves alone (a WAL copy would grow
// -wal and -shm files beside it).
Status copy_pages(sqlite::Connection& source, const std::filesystem::path& copy_path) {
    auto copy = sqlite::Connection::open(copy_path.string(), copy_flags, busy_timeout_ms);
    if (!copy || !copy->execute("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF")) return Failure{copy_failed};
    {
        auto backup = sqlite::OnlineBackup::start(*copy, source);
        if (!backup || !backup->copy_all(pages_per_step)) return Failure{copy_failed};
    }
    if (!copy->execute("PRAGMA journal_mode=DELETE")) return Failure{copy_failed};
    return success();
}

// Copies the bytes of a rollback-journal source into a new file. While the read transaction holds
// its shared lock no one can write the file, so its bytes are the snapshot; but every writer waits
// until the lock goes, so the file is read in blocks, twice as fast as page by page. It is read
// through SQLite's own handle of the file: opening and closing another would drop every lock that
// this process holds on it.
Status copy_file_bytes(sqlite::Connection& source, const std::filesystem::path& copy_path) {
    sqlite3_file* file = nullptr;
    const auto page_count = number_of(source, "PRAGMA page_count");
    const auto page_size = number_of(source, "PRAGMA page_size");
    if (sqlite3_file_control(source.handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
        file == nullptr || file->pMethods == nullptr || !page_count || !page_size) {
        return Failure{copy_failed};
    }
    // A named pipe or a link that took the copy's place is refused, never waited on or written through.
    UniqueFd copy(::open(copy_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
    if (!copy) return Failure{copy_failed};
    std::string block(copy_block_bytes, '\0');
    const std::int64_t size = *page_count * *page_size;
    for (std::int64_t offset = 0; offset < size;) {
        const auto length = static_cast<int>(std::min<std::int64_t>(block.size(), size - offset));
        if (file->pMethods->xRead(file, block.data(), length, offset) != SQLITE_OK ||
            !write_all(copy.get(), std::string_view(block.data(), length))) {
            return Failure{copy_failed};
        }
        offset += length;
    }
    return close_now(copy) ? success() : Status(Failure{copy_failed});
}

// Copies the source's snapshot into a new file, holding the snapshot no longer than the copy takes.
Status copy_database(sqlite::Connection& source, const std::filesystem::path& copy_path) {
    auto snapshot = hold_read_snapshot(source);
    if (auto failure = snapshot.failure()) return *failure;
    const auto wal = number_of(source, "SELECT journal_mode = 'wal' FROM pragma_journal_mode");
    if (!wal) return Failure{copy_failed};
    auto copied = *wal ? copy_pages(source, copy_path) : copy_file_bytes(source, copy_path);
    (void)snapshot->rollback();  // lets the writers of a rollback-journal source in again
    return copied;
}

Status copy_from(const std::string& target, const std::filesystem::path& copy_path) {
    auto source = sqlite::Connection::open(target, source_flags, busy_timeout_ms);
    if (!source) return Failure{source_unreachable};
    return copy_database(*source, copy_path);
}

// Copies one live database; a hot journal that a writer left is rolled back first (looked for only
// when the copy fails, since it is rare). A failure that the source explains (missing, not a
// database, damaged) is the check's sentence; any other is a busy database or a full disk.
Status copy_source(const std::string& target, const std::filesystem::path& copy_path) {
    auto copied = copy_from(target, copy_path);
    if (!copied && recover_hot_journal(target)) copied = copy_from(target, copy_path);
    if (copied) return copied;
    if (auto failure = check_database_integrity(target).failure()) return *failure;
    return copied;
}

// Flushes the copy on a thread of its own; nothing when the system refuses the thread.
std::optional<std::future<Status>> start_flush(const std::filesystem::path& copy_path) {
    try {
        return std::async(std::launch::async, [&copy_path] { return flush_to_disk(copy_path); });
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

// Checks the finished copy while it is flushed to disk. The copy holds the very pages of the snapshot
// that was read, so its quick check proves the source's snapshot sound too; when it fails, the source
// is checked again to tell a damaged source from a copy that went wrong. A thread that the system
// refuses is this backup's refusal, like any other failure of it.
Status check_copy(const std::string& target, const std::filesystem::path& copy_path) {
    auto flushed = start_flush(copy_path);
    if (!flushed) return Failure{too_many_tasks};
    const auto copy_failure = check_database_integrity(copy_path.string()).failure();
    if (!flushed->get()) return Failure{copy_failed};
    if (!copy_failure) return success();
    if (auto failure = check_database_integrity(target).failure()) return *failure;
    return *copy_failure;
}

Status save_entry(const FileEntry& entry, const std::filesystem::path& folder) {
    const auto copy_path = folder / entry.file;
    if (auto copied = copy_source(entry.target, copy_path); !copied) return copied;
    return check_copy(entry.target, copy_path);
}

Result<Manifest> write_backup_as(const std::filesystem::path& data_dir, Manifest manifest, WallClock clock) {
    std::error_code error;
    const bool created = std::filesystem::create_directories(backups_folder(data_dir), error);
    if (error || (created && !flush_to_disk(data_dir))) return Failure{"Dossier de sauvegardes inaccessible."};
    remove_unfinished_backups(data_dir);
    auto claim = BackupFolderClaim::create(backup_folder(data_dir, manifest.id));
    if (!claim) return Failure{"Sauvegarde déjà existante ou dossier inaccessible."};
    const auto folder = backup_folder(data_dir, manifest.id);
    for (const auto& entry : manifest.files) {
        if (auto failure = save_entry(entry, folder).failure()) return *failure;
    }
    manifest.created_at = unix_millis(clock());
    const auto manifest_text = serialize_manifest(manifest);
    // Durable once the manifest, the folder's entries (flushed with the manifest's rename) and the
    // folder itself are on disk. One that could not be read back is never written.
    if (manifest_text.size() > largest_file_read || !replace_file(folder / manifest_name, manifest_text) ||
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
    if (auto failure = files.failure()) return *failure;
    manifest.files = std::move(*files);
    return write_backup_as(data_dir, std::move(manifest), clock);
}

Result<Manifest> write_backup_of(const std::filesystem::path& data_dir, std::vector<FileEntry> files, WallClock clock) {
    auto manifest = new_manifest(clock);
    manifest.files = std::move(files);
    return write_backup_as(data_dir, std::move(manifest), clock);
}

}  // namespace vorlane::backups
