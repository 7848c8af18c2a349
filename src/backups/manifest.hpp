#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlane::backups {

// One saved database: the copy's name in the backup folder and the live file it came from.
struct FileEntry {
    std::string file;
    std::string target;
    bool operator==(const FileEntry&) const = default;
};

// What `manifest.json` says of one backup.
struct Manifest {
    std::string id;
    std::uint64_t created_at = 0;
    std::vector<FileEntry> files;
    bool operator==(const Manifest&) const = default;
};

// The text of `manifest.json`: compact JSON, fields in record order.
std::string serialize_manifest(const Manifest& manifest);

// Reads `manifest.json` strictly (exact keys, exact types, object or array forms); nothing when the
// bytes do not hold a manifest.
std::optional<Manifest> parse_manifest(std::string_view bytes);

}  // namespace vorlane::backups
