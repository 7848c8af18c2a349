#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vorlane::backups {

// The names that the backups use in the data folder and in each backup folder.
inline constexpr const char* settings_db_name = "vorlane.db";
inline constexpr const char* engine_db_name = "engine.db";
inline constexpr const char* backups_folder_name = "backups";
inline constexpr const char* manifest_name = "manifest.json";
inline constexpr const char* settings_file_name = "backup-settings.json";
inline constexpr const char* pending_restore_name = "restore-pending.txt";
inline constexpr const char* restore_result_name = "restore-result.txt";
inline constexpr const char* restore_journal_name = "restore-journal.json";

inline constexpr const char* folder_unavailable = "Dossier inaccessible.";

// The data folder: the folder that holds `engine.db`. Nothing when the path has no parent folder.
std::optional<std::filesystem::path> data_folder_of(const std::filesystem::path& engine_db_path);

std::filesystem::path backups_folder(const std::filesystem::path& data_dir);
std::filesystem::path backup_folder(const std::filesystem::path& data_dir, const std::string& id);

// A path as UTF-8 text; byte sequences that are not UTF-8 become U+FFFD.
std::string path_text(const std::filesystem::path& path);

}  // namespace vorlane::backups
