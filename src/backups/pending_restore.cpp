#include "backups/pending_restore.hpp"

#include <algorithm>
#include <array>
#include <system_error>

#include "backups/database_list.hpp"
#include "backups/files.hpp"
#include "backups/integrity.hpp"
#include "backups/layout.hpp"
#include "backups/open_backup.hpp"
#include "backups/write_backup.hpp"

namespace vorlane::backups {

namespace {

constexpr const char* preparation_failed = "Préparation de restauration impossible.";
constexpr const char* restored = "Sauvegarde restaurée. Les tokens restent ceux du coffre Windows.";
constexpr const char* rolled_back =
    "Restauration interrompue : bases occupées. Les données ont été rétablies depuis la sauvegarde de secours.";
constexpr const char* rollback_incomplete =
    "Restauration interrompue et retour automatique incomplet. Fermez les outils SQLite et utilisez la sauvegarde "
    "de secours conservée dans le dossier backups.";
constexpr const char* paths_changed =
    "Les chemins des bases ont changé. Reconnectez les fichiers d’origine avant restauration.";
constexpr const char* list_changed =
    "La liste des bases connectées a changé. Restauration complète refusée pour préserver les données.";

// Characters with the Unicode White_Space property, as UTF-8.
constexpr std::array<std::string_view, 25> white_space = {
    "\t", "\n", "\v", "\f", "\r", " ", "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\x80",
    "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
    "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9",
    "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
};

// The pending id: the text without Unicode white space at either end.
std::string trim_white_space(const std::string& text) {
    std::string_view rest = text;
    for (bool trimmed = true; trimmed;) {
        trimmed = false;
        for (const auto space : white_space) {
            if (rest.starts_with(space)) {
                rest.remove_prefix(space.size());
                trimmed = true;
            }
            if (rest.ends_with(space)) {
                rest.remove_suffix(space.size());
                trimmed = true;
            }
        }
    }
    return std::string(rest);
}

bool remove_existing_file(const std::filesystem::path& file) {
    std::error_code error;
    std::filesystem::remove(file, error);
    return !error;
}

// Each entry of the backup must name a database in use now, under the same copy name and path, and
// its copy must pass the check; then both lists must be as long.
Status check_backup_matches(const std::filesystem::path& data_dir, const Manifest& manifest,
                            const std::vector<FileEntry>& current) {
    for (const auto& entry : manifest.files) {
        if (std::find(current.begin(), current.end(), entry) == current.end()) return Failure{paths_changed};
        auto copy = check_database_integrity((backup_folder(data_dir, manifest.id) / entry.file).string());
        if (!copy) return copy.failure();
    }
    if (current.size() != manifest.files.size()) return Failure{list_changed};
    return success();
}

std::string restore_backup_files(const std::filesystem::path& data_dir, const std::string& id,
                                 const RestoreSeams& seams) {
    auto manifest = open_backup(data_dir, id);
    if (!manifest) return manifest.message();
    auto current = collect_backup_files(data_dir);
    if (!current) return current.message();
    if (auto matches = check_backup_matches(data_dir, *manifest, *current); !matches) return matches.message();
    auto safety = write_backup(data_dir);
    if (!safety) return safety.message();
    if (restore_database_files(data_dir, *manifest, seams.step)) return restored;
    if (restore_database_files(data_dir, *safety, seams.step)) return rolled_back;
    return rollback_incomplete;
}

}  // namespace

Status request_restore(const std::filesystem::path& engine_db_path, const std::string& id) {
    const auto data_dir = data_folder_of(engine_db_path);
    if (!data_dir) return Failure{folder_unavailable};
    if (auto opened = open_backup(*data_dir, id); !opened) return opened.failure();
    if (!replace_file(*data_dir / pending_restore_name, id)) return Failure{preparation_failed};
    return success();
}

void apply_pending_restore(const std::filesystem::path& data_dir, const RestoreSeams& seams) {
    const auto pending_file = data_dir / pending_restore_name;
    const auto pending = read_utf8_file(pending_file);
    if (!pending) return;
    // A pending file that stays would restore the same backup again at every start and throw away each
    // session's changes, so nothing is restored unless it is gone.
    const auto& remove = seams.remove_file ? seams.remove_file : remove_existing_file;
    const std::string outcome =
        remove(pending_file) ? restore_backup_files(data_dir, trim_white_space(*pending), seams) : preparation_failed;
    (void)replace_file(data_dir / restore_result_name, outcome);
}

}  // namespace vorlane::backups
