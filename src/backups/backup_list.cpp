/*
 * Lists a data folder's backups by opening each entry of its backups folder as a backup. Prunes
 * them by deleting the folders of those past the retention count.
 */
#include "backups/backup_list.hpp"

#include <algorithm>
#include <system_error>

#include "backups/layout.hpp"
#include "backups/open_backup.hpp"

namespace vorlane::backups {

std::vector<Manifest> list_backups(const std::filesystem::path& data_dir) {
    std::vector<Manifest> backups;
    std::error_code error;
    // A missing or unreadable backups folder yields an empty list.
    std::filesystem::directory_iterator entries(backups_folder(data_dir), error);
    if (error) return backups;
    for (const std::filesystem::directory_iterator end; entries != end; entries.increment(error)) {
        // An iteration error stops the listing but keeps the backups found so far.
        if (error) break;
        auto manifest = open_backup(data_dir, entries->path().filename().string());
        if (manifest) backups.push_back(std::move(*manifest));
    }
    std::stable_sort(backups.begin(), backups.end(),
                     [](const Manifest& a, const Manifest& b) { return a.created_at > b.created_at; });
    return backups;
}

void prune_backups(const std::filesystem::path& data_dir, std::uint64_t retention) {
    const auto backups = list_backups(data_dir);
    // A retention of 0 passes this check whenever any backup exists, so every valid backup is
    // removed.
    if (backups.size() <= retention) return;
    for (auto surplus = backups.begin() + static_cast<std::ptrdiff_t>(retention); surplus != backups.end(); ++surplus) {
        // Each backup is reopened just before removal, so an entry that stopped being valid since
        // the listing is left in place.
        if (!open_backup(data_dir, surplus->id)) continue;
        // remove_all removes a symbolic link itself and never descends through it.
        std::error_code ignored;
        std::filesystem::remove_all(backup_folder(data_dir, surplus->id), ignored);
    }
}

}  // namespace vorlane::backups
