/*
 * Stores the restore journal as compact JSON and reads it back in one fixed shape: exactly the
 * keys "backup", "safety" (text or null) and "setAside" (an array of objects holding only "target"
 * and "aside"). Writing goes through replace_file. Reading tells a missing file (an empty
 * optional) from one that exists but cannot be read, parsed or matched to that shape, which all
 * give the same internal failure.
 */
#include "backups/restore_journal.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "backups/files.hpp"
#include "support/json.hpp"

namespace vorlane::backups {

namespace {

const Failure unreadable = Failure::internal("the restore journal cannot be read");

bool is_text(const json& value, std::string_view key) { return value.contains(key) && value[key].is_string(); }

std::optional<RestoreJournal> parse_journal(const json& value) {
    // The size checks refuse extra keys, so a journal with any unknown field is unreadable rather
    // than partly used.
    if (!value.is_object() || value.size() != 3 || !is_text(value, "backup") || !value.contains("safety") ||
        !value.contains("setAside") || !value["setAside"].is_array()) {
        return std::nullopt;
    }
    RestoreJournal journal{value["backup"].get<std::string>(), std::nullopt, {}};
    if (value["safety"].is_string()) {
        journal.safety_id = value["safety"].get<std::string>();
    } else if (!value["safety"].is_null()) {
        return std::nullopt;
    }
    for (const auto& item : value["setAside"]) {
        if (!item.is_object() || item.size() != 2 || !is_text(item, "target") || !is_text(item, "aside")) {
            return std::nullopt;
        }
        journal.set_aside.push_back({item["target"].get<std::string>(), item["aside"].get<std::string>()});
    }
    return journal;
}

}  // namespace

Status write_restore_journal(const std::filesystem::path& file, const RestoreJournal& journal) {
    json set_aside = json::array();
    for (const auto& item : journal.set_aside) set_aside.push_back({{"aside", item.aside}, {"target", item.target}});
    const json value = {{"backup", journal.backup_id},
                        {"safety", journal.safety_id ? json(*journal.safety_id) : json(nullptr)},
                        {"setAside", std::move(set_aside)}};
    return replace_file(file, compact_json(value));
}

Result<std::optional<RestoreJournal>> read_restore_journal(const std::filesystem::path& file) {
    struct stat metadata {};
    // Only ENOENT counts as no journal; any other lstat error falls through to the read, so a
    // journal that may exist is never silently ignored.
    if (::lstat(file.c_str(), &metadata) != 0 && errno == ENOENT) return std::optional<RestoreJournal>();
    const auto bytes = read_whole_file(file);
    if (!bytes) return unreadable;
    const auto value = parse_json_strictly(*bytes);
    if (!value) return unreadable;
    auto journal = parse_journal(*value);
    if (!journal) return unreadable;
    return std::optional<RestoreJournal>(std::move(journal));
}

}  // namespace vorlane::backups
