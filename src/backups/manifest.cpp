/*
 * Writes and reads `manifest.json`. `serialize_manifest` assembles the JSON text directly,
 * escaping each string through `json_string`. `parse_manifest` checks the text through
 * `read_record_text` and `read_record` against the two field arrays, whose order fixes the indices
 * read back.
 */
#include "backups/manifest.hpp"

#include <array>

#include "support/json.hpp"
#include "support/record.hpp"

namespace vorlane::backups {

namespace {

// `files` is `any` because `read_file_entries` checks its array shape. Indices 0, 1 and 2 below
// follow this order.
const std::array manifest_fields = {
    RecordField{"id", FieldKind::text},
    RecordField{"createdAt", FieldKind::integer},
    RecordField{"files", FieldKind::any},
};

const std::array file_entry_fields = {
    RecordField{"file", FieldKind::text},
    RecordField{"target", FieldKind::text},
};

// One element that fails its record check refuses the whole list. An empty array gives an empty
// list.
std::optional<std::vector<FileEntry>> read_file_entries(const json& files) {
    if (!files.is_array()) return std::nullopt;
    std::vector<FileEntry> entries;
    for (const json& element : files) {
        const auto fields = read_record(element, file_entry_fields);
        if (!fields) return std::nullopt;
        entries.push_back({(*fields)[0].get<std::string>(), (*fields)[1].get<std::string>()});
    }
    return entries;
}

}  // namespace

std::string serialize_manifest(const Manifest& manifest) {
    // For example, id "x", createdAt 5 and no files give {"id":"x","createdAt":5,"files":[]}.
    std::string text = "{\"id\":" + json_string(manifest.id) + ",\"createdAt\":" + std::to_string(manifest.created_at) +
                       ",\"files\":[";
    for (std::size_t i = 0; i < manifest.files.size(); ++i) {
        if (i > 0) text += ',';
        text += "{\"file\":" + json_string(manifest.files[i].file) +
                ",\"target\":" + json_string(manifest.files[i].target) + "}";
    }
    return text + "]}";
}

std::optional<Manifest> parse_manifest(std::string_view bytes) {
    const auto fields = read_record_text(bytes, manifest_fields);
    if (!fields) return std::nullopt;
    const json& created_at = (*fields)[1];
    // A negative integer is refused here, so reading it as `std::uint64_t` cannot wrap.
    if (!created_at.is_number_unsigned()) return std::nullopt;
    auto files = read_file_entries((*fields)[2]);
    if (!files) return std::nullopt;
    return Manifest{(*fields)[0].get<std::string>(), created_at.get<std::uint64_t>(), std::move(*files)};
}

}  // namespace vorlane::backups
