#include "backups/write_backup.hpp"

#include <unistd.h>

#include <system_error>

#include "backups/database_list.hpp"
#include "backups/files.hpp"
#include "backups/integrity.hpp"
#include "backups/layout.hpp"
#include "support/sqlite.hpp"

namespace vorlane::backups {

namespace {

constexpr const char* copy_failed = "Échec de sauvegarde : base occupée ou disque plein.";
constexpr int copy_flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;

// Keeps one read transaction open on the source for the whole copy. SQLite restarts an online backup
// whenever another connection writes the source between two steps; reading one snapshot throughout
// makes the copy end however busy the writers are (in WAL mode they go on writing meanwhile).
Status hold_read_snapshot(sqlite::Connection& source) {
    if (!source.execute("BEGIN; SELECT count(*) FROM sqlite_master")) return Failure{copy_failed};
    return success();
}

Status copy_database(sqlite::Connection& source, const std::filesystem::path& copy_path) {
    if (auto held = hold_read_snapshot(source); !held) return held;
    auto copy = sqlite::Connection::open(copy_path.string(), copy_flags, 5000);
    if (!copy) return Failure{copy_failed};
    auto backup = sqlite::OnlineBackup::start(*copy, source);
    if (!backup) return Failure{copy_failed};
    for (;;) {
        const int result = sqlite3_backup_step(backup->handle(), 100);
        if (result == SQLITE_DONE) return success();
        if (result != SQLITE_OK) return Failure{copy_failed};
    }
}

Status save_entry(const FileEntry& entry, const std::filesystem::path& folder) {
    auto source = check_database_integrity(entry.target);
    if (!source) return source.failure();
    const auto copy_path = folder / entry.file;
    if (auto copied = copy_database(*source, copy_path); !copied) return copied;
    auto copy_check = check_database_integrity(copy_path.string());
    if (!copy_check) return copy_check.failure();
    return success();
}

}  // namespace

Result<Manifest> write_backup(const std::filesystem::path& data_dir, WallClock clock) {
    Manifest manifest{make_backup_id(clock(), static_cast<std::uint32_t>(::getpid())), 0, {}};
    auto files = collect_backup_files(data_dir);
    if (!files) return files.failure();
    manifest.files = std::move(*files);
    std::error_code error;
    std::filesystem::create_directories(backups_folder(data_dir), error);
    if (error) return Failure{"Dossier de sauvegardes inaccessible."};
    const auto folder = backup_folder(data_dir, manifest.id);
    if (!std::filesystem::create_directory(folder, error) || error) {
        return Failure{"Sauvegarde déjà existante ou dossier inaccessible."};
    }
    for (const auto& entry : manifest.files) {
        if (auto saved = save_entry(entry, folder); !saved) return saved.failure();
    }
    manifest.created_at = unix_millis(clock());
    if (!replace_file(folder / manifest_name, serialize_manifest(manifest))) {
        return Failure{"Écriture du manifeste impossible."};
    }
    return manifest;
}

}  // namespace vorlane::backups
