#include "backups/pending_restore.hpp"

#include <algorithm>
#include <array>
#include <system_error>

#include "backups/database_list.hpp"
#include "backups/files.hpp"
#include "backups/integrity.hpp"
#include "backups/layout.hpp"
#include "backups/open_backup.hpp"
#include "backups/restore_journal.hpp"
#include "backups/set_aside.hpp"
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
    "\t",           "\n",           "\v",           "\f",           "\r",           " ",
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
    "\xE3\x80\x80",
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

// What the restore will do to the live databases once every check has passed.
struct RestorePlan {
    std::vector<FileEntry> saved;     // sound: copied into the safety backup
    std::vector<SetAside> set_aside;  // damaged: kept aside, never deleted
};

// The live databases the backup will be compared with. A damaged engine.db no longer tells which bot
// databases are connected; the backup's copy of it will once restored, so the backup's own list of
// them stands for the current one.
Result<std::vector<LiveDatabase>> current_databases(const std::filesystem::path& data_dir, const Manifest& manifest) {
    auto live = examine_live_databases(data_dir);
    if (auto failure = live.failure()) return *failure;
    if (!live->connections_known) {
        for (const auto& entry : manifest.files) {
            if (entry.file == settings_db_name || entry.file == engine_db_name) continue;
            live->databases.push_back({entry, examine_database(entry.target).state});
        }
    }
    return std::move(live->databases);
}

// Each entry of the backup must name a database in use now, under the same copy name and path, and
// its copy must pass the check; then both lists must be as long.
Status check_backup_matches(const std::filesystem::path& data_dir, const Manifest& manifest,
                            const std::vector<LiveDatabase>& current, const RestoreSeams& seams) {
    for (const auto& entry : manifest.files) {
        const auto matches = [&entry](const LiveDatabase& live) { return live.entry == entry; };
        if (std::find_if(current.begin(), current.end(), matches) == current.end()) return Failure{paths_changed};
        auto copy = seams.check((backup_folder(data_dir, manifest.id) / entry.file).string());
        if (auto failure = copy.failure()) return *failure;
    }
    if (current.size() != manifest.files.size()) return Failure{list_changed};
    return success();
}

Result<RestorePlan> plan_restore(const std::filesystem::path& data_dir, const Manifest& manifest,
                                 const RestoreSeams& seams) {
    auto current = current_databases(data_dir, manifest);
    if (auto failure = current.failure()) return *failure;
    if (auto failure = check_backup_matches(data_dir, manifest, *current, seams).failure()) return *failure;
    RestorePlan plan;
    for (const auto& live : *current) {
        switch (live.state) {
            case DatabaseState::sound: plan.saved.push_back(live.entry); break;
            case DatabaseState::damaged: plan.set_aside.push_back(plan_set_aside(live.entry.target)); break;
            case DatabaseState::missing: break;  // nothing to save: the restore creates it
            case DatabaseState::busy:
            case DatabaseState::unreachable:
                // Busy or out of reach a moment ago: saved like any sound database once it passes again.
                if (auto failure = check_database_integrity(live.entry.target).failure()) return *failure;
                plan.saved.push_back(live.entry);
                break;
        }
    }
    return plan;
}

std::string with_set_aside_files(std::string outcome, const std::vector<SetAside>& set_aside) {
    for (const auto& item : set_aside) outcome += " Base endommagée mise de côté : " + item.aside + ".";
    return outcome;
}

// Runs one step of the restore: whatever it throws (a thread or memory that it could not get) is its
// failure, so that nothing stops the start.
template <class Step>
bool succeeds(const Step& step) noexcept {
    try {
        return step();
    } catch (...) {
        return false;
    }
}

// Writes the chosen backup over the live databases, once the damaged ones are out of the way, or
// puts the safety backup back when that fails. Run again from the journal after a crash, it ends the
// same way: each database copy is one SQLite transaction, so every file holds either what it held
// or the backup's data, and copying the backup again finishes the work.
std::string copy_back(const std::filesystem::path& data_dir, const RestoreJournal& journal,
                      const RestoreSeams& seams) noexcept {
    const bool chosen_copied = succeeds([&] {
        const auto chosen = open_backup(data_dir, journal.backup_id);
        const bool set_aside_all = std::all_of(journal.set_aside.begin(), journal.set_aside.end(),
                                               [](const SetAside& item) { return set_aside(item).ok(); });
        return set_aside_all && chosen && restore_database_files(data_dir, *chosen, seams.step).ok();
    });
    const bool safety_copied = !chosen_copied && succeeds([&] {
        const auto safety = open_backup(data_dir, journal.safety_id.value_or(""));
        return safety && restore_database_files(data_dir, *safety, seams.step).ok();
    });
    const char* outcome = chosen_copied ? restored : safety_copied ? rolled_back : rollback_incomplete;
    try {
        return with_set_aside_files(outcome, journal.set_aside);
    } catch (...) {
        return outcome;
    }
}

// Checks the chosen backup against the live databases and writes the safety backup; gives the journal
// that records both. Nothing is written over yet.
Result<RestoreJournal> prepare_restore(const std::filesystem::path& data_dir, RestoreJournal journal,
                                       const RestoreSeams& seams) {
    auto manifest = open_backup(data_dir, journal.backup_id);
    if (auto failure = manifest.failure()) return *failure;
    auto plan = plan_restore(data_dir, *manifest, seams);
    if (auto failure = plan.failure()) return *failure;
    auto safety = write_backup_of(data_dir, plan->saved);
    if (auto failure = safety.failure()) return *failure;
    journal.safety_id = safety->id;
    journal.set_aside = plan->set_aside;
    return journal;
}

// Prepares the restore and records it in the journal before anything is written over, then copies; gives
// the sentence for `restore-result.txt`. A failure before the copy, whatever it throws included, ends
// the restore with the databases untouched: it is tried at one start only, so a database that another
// process keeps busy is reported as busy, and the user asks for the restore again.
std::string restore_from(const std::filesystem::path& data_dir, RestoreJournal journal, const RestoreSeams& seams) {
    if (!journal.safety_id) {
        std::optional<std::string> refused;
        const bool prepared = succeeds([&] {
            auto ready = prepare_restore(data_dir, journal, seams);
            if (auto failure = ready.failure()) {
                refused = failure->message();
                return false;
            }
            journal = std::move(*ready);
            return write_restore_journal(data_dir / restore_journal_name, journal).ok();
        });
        if (!prepared) return refused.value_or(preparation_failed);
    }
    return copy_back(data_dir, journal, seams);
}

// The restore of `backup_id`, which the pending file asks for, taken over by the journal first. A
// pending file that stays would restore the same backup again at every start and throw away each
// session's changes, so nothing is restored unless it is gone; and it goes even when the journal
// cannot be written (a full disk), since the restore is tried at this start only.
std::string start_pending_restore(const std::filesystem::path& data_dir, const std::string& backup_id,
                                  const RestoreSeams& seams) {
    const auto pending_file = data_dir / pending_restore_name;
    const RestoreJournal journal{backup_id, std::nullopt, {}};
    const auto& remove = seams.remove_file ? seams.remove_file : remove_existing_file;
    if (!write_restore_journal(data_dir / restore_journal_name, journal)) {
        (void)remove(pending_file);
        return preparation_failed;
    }
    if (!remove(pending_file)) {
        remove_existing_file(data_dir / restore_journal_name);
        return preparation_failed;
    }
    return restore_from(data_dir, journal, seams);
}

// The outcome of the restore that a crashed start left in its journal, or of the pending one.
std::optional<std::string> pending_outcome(const std::filesystem::path& data_dir, const RestoreSeams& seams) {
    const auto unfinished = read_restore_journal(data_dir / restore_journal_name);
    // Nothing tells how far it went; the safety backup, if it was written, is in the list.
    if (!unfinished) return rollback_incomplete;
    if (*unfinished) {
        remove_existing_file(data_dir / pending_restore_name);  // left behind by a crash right after it was taken
        return restore_from(data_dir, **unfinished, seams);
    }
    const auto pending = read_utf8_file(data_dir / pending_restore_name);
    if (!pending) return std::nullopt;
    return start_pending_restore(data_dir, trim_white_space(*pending), seams);
}

}  // namespace

Status request_restore(const std::filesystem::path& engine_db_path, const std::string& id) {
    const auto data_dir = data_folder_of(engine_db_path);
    if (!data_dir) return Failure{folder_unavailable};
    if (auto failure = open_backup(*data_dir, id).failure()) return *failure;
    if (!replace_file(*data_dir / pending_restore_name, id)) return Failure{preparation_failed};
    return success();
}

void apply_pending_restore(const std::filesystem::path& data_dir, const RestoreSeams& seams) noexcept {
    // Whatever escapes the steps above (reading the journal or the pending file) leaves both as they
    // are for the next start, and the start goes on.
    try {
        const auto outcome = pending_outcome(data_dir, seams);
        if (!outcome) return;
        // The outcome first, then the journal goes: a crash in between repeats the restore, to the same end.
        (void)replace_file(data_dir / restore_result_name, *outcome);
        remove_existing_file(data_dir / restore_journal_name);
    } catch (...) {
    }
}

}  // namespace vorlane::backups
