/*
 * Opens a backup by id, checking in turn the id's form, the folder's resolution, its place inside
 * the backups folder and the manifest, each step with its own failure sentence.
 */
#include "backups/open_backup.hpp"

#include "backups/backup_id.hpp"
#include "backups/files.hpp"
#include "backups/layout.hpp"

namespace vorlane::backups {

Result<Manifest> open_backup(const std::filesystem::path& data_dir, const std::string& id) {
    // The id is checked before it is joined to any path.
    if (!is_valid_backup_id(id)) return Failure{"Sauvegarde invalide."};
    const auto folder = backup_folder(data_dir, id);
    const auto canonical_folder = canonical_path(folder);
    if (!canonical_folder) return Failure{"Sauvegarde introuvable."};
    const auto canonical_backups = canonical_path(backups_folder(data_dir));
    if (!canonical_backups) return Failure{"Dossier de sauvegardes inaccessible."};
    // Both sides are canonical, so a link inside the backups folder that points elsewhere is
    // refused.
    if (!lies_within(*canonical_folder, *canonical_backups)) return Failure{"Chemin de sauvegarde interdit."};
    const auto bytes = read_whole_file(folder / manifest_name);
    if (!bytes) return Failure{"Manifeste inaccessible."};
    auto manifest = parse_manifest(*bytes);
    if (!manifest) return Failure{"Manifeste invalide."};
    // A manifest copied from another backup names another id and is refused.
    if (manifest->id != id) return Failure{"Identité de sauvegarde invalide."};
    return std::move(*manifest);
}

}  // namespace vorlane::backups
