/*
 * Derives the data, backups and backup folder paths from one another, and turns a native path into
 * UTF-8 text.
 */
#include "backups/layout.hpp"

#include "support/utf8.hpp"

namespace vorlane::backups {

// "" and "/" have no relative part, and a bare "engine.db" has an empty parent, so each gives
// nothing. "/data/engine.db" gives "/data".
std::optional<std::filesystem::path> data_folder_of(const std::filesystem::path& engine_db_path) {
    if (!engine_db_path.has_relative_path()) return std::nullopt;
    auto parent = engine_db_path.parent_path();
    if (parent.empty()) return std::nullopt;
    return parent;
}

std::filesystem::path backups_folder(const std::filesystem::path& data_dir) { return data_dir / backups_folder_name; }

std::filesystem::path backup_folder(const std::filesystem::path& data_dir, const std::string& id) {
    return backups_folder(data_dir) / id;
}

namespace {

// The length of the well-formed UTF-8 sequence at the start of `bytes`, or 0.
std::size_t utf8_sequence_length(std::string_view bytes) {
    // The shortest valid prefix wins. For "\xC3\xA9", length 1 fails and length 2 passes.
    for (std::size_t length = 1; length <= 4 && length <= bytes.size(); ++length) {
        if (is_valid_utf8(bytes.substr(0, length))) return length;
    }
    return 0;
}

}  // namespace

std::string path_text(const std::filesystem::path& path) {
    const std::string& bytes = path.native();
    if (is_valid_utf8(bytes)) return bytes;
    std::string text;
    std::string_view rest = bytes;
    while (!rest.empty()) {
        const std::size_t length = utf8_sequence_length(rest);
        // A byte that starts no valid sequence becomes one U+FFFD, and the scan moves on one byte,
        // so "a\xFFb" becomes "a", U+FFFD, "b".
        if (length == 0) {
            text += "\xEF\xBF\xBD";
            rest.remove_prefix(1);
        } else {
            text.append(rest.substr(0, length));
            rest.remove_prefix(length);
        }
    }
    return text;
}

}  // namespace vorlane::backups
