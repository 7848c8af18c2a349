/*
 * Copies each database copy listed in a backup's manifest over its live target with SQLite's
 * online backup, one entry at a time. restore_database_files walks the entries in order and hands
 * each one to restore_entry. restore_entry checks that the copy resolves inside the backup folder,
 * opens the target (creating it when absent) and the copy, then drives the transfer through
 * run_copy. The first failing entry ends the walk.
 */
#include "backups/restore_files.hpp"

#include <chrono>
#include <thread>

#include "backups/files.hpp"
#include "backups/layout.hpp"
#include "support/sqlite.hpp"

namespace vorlane::backups {

namespace {

constexpr const char* busy_or_unreachable = "Base occupée ou inaccessible.";
constexpr int target_flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
// The copy is never created: a copy that vanished must not become an empty database written over live
// data.
constexpr int copy_flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
constexpr int busy_pauses_allowed = 2;
constexpr auto busy_pause = std::chrono::milliseconds(100);

// Steps 100 pages at a time; each busy answer costs one 100 ms pause, and a third busy answer ends
// the copy.
Status run_copy(sqlite::OnlineBackup& backup, const BackupStepper& step) {
    int busy_count = 0;
    for (;;) {
        switch (backup.step(100, step)) {
            case sqlite::OnlineBackup::Progress::done: return success();
            case sqlite::OnlineBackup::Progress::more: continue;
            case sqlite::OnlineBackup::Progress::busy: break;
            // A failed step is reported with the same message as a database that stays busy.
            case sqlite::OnlineBackup::Progress::failed: return Failure{busy_or_unreachable};
        }
        // The count is never reset by progress: busy, more, busy, busy fails at the third busy,
        // after two pauses, even though pages were copied in between.
        if (busy_count == busy_pauses_allowed) return Failure{busy_or_unreachable};
        ++busy_count;
        std::this_thread::sleep_for(busy_pause);
    }
}

Status restore_entry(const std::filesystem::path& folder, const FileEntry& entry, const BackupStepper& step) {
    const auto copy_path = folder / entry.file;
    const auto canonical_folder = canonical_path(folder);
    if (!canonical_folder) return Failure{"Sauvegarde inaccessible."};
    // A name with an embedded NUL is refused before it is resolved, since the copy's path is later
    // handed to SQLite as a C string.
    if (entry.file.find('\0') != std::string::npos) return Failure{"Fichier de sauvegarde inaccessible."};
    const auto canonical_copy = canonical_path(copy_path);
    if (!canonical_copy) return Failure{"Fichier de sauvegarde inaccessible."};
    // Both sides are canonical, so a name that climbs out through ".." or a link is refused here.
    if (!lies_within(*canonical_copy, *canonical_folder)) return Failure{"Fichier de sauvegarde interdit."};
    auto target = sqlite::Connection::open(entry.target, target_flags, 5000);
    if (!target) return Failure{"Base cible inaccessible."};
    auto copy = sqlite::Connection::open(copy_path.string(), copy_flags, 5000);
    if (!copy) return Failure{busy_or_unreachable};
    auto backup = sqlite::OnlineBackup::start(*target, *copy);
    if (!backup) return Failure{busy_or_unreachable};
    return run_copy(*backup, step);
}

}  // namespace

Status restore_database_files(const std::filesystem::path& data_dir, const Manifest& manifest,
                              const BackupStepper& step) {
    const auto folder = backup_folder(data_dir, manifest.id);
    for (const auto& entry : manifest.files) {
        if (auto restored = restore_entry(folder, entry, step); !restored) return restored;
    }
    return success();
}

}  // namespace vorlane::backups
