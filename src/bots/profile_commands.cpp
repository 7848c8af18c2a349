/*
 * Reads and adds bot profiles in the settings database. Each function locks the settings
 * connection for the whole call, then prepares and steps one SQLite statement. list_bots gathers
 * the rows into a JSON array and returns it as compact text. create_bot normalizes the id and
 * checks the label before it inserts.
 */
#include "bots/profile_commands.hpp"

#include "bots/text_rules.hpp"
#include "settings/profile_id.hpp"
#include "support/json.hpp"

namespace vorlane {

namespace {

// The limit is checked against the untrimmed label, so a 90-byte name padded with 20 spaces is
// refused even though it trims to 90 bytes.
constexpr std::size_t label_limit = 100;  // bytes, before trimming

}  // namespace

Result<std::string> list_bots(State& state) {
    auto db = state.settings_db.lock();
    if (!db) return Failure{storage_unavailable};
    auto query = sqlite::Statement::prepare(*db, "SELECT id,label FROM bot_profiles ORDER BY rowid");
    if (!query) return Failure{read_failed};
    json profiles = json::array();
    for (;;) {
        switch (query->step()) {
            case sqlite::Step::done: return compact_json(profiles);
            case sqlite::Step::failed: return Failure{read_failed};
            case sqlite::Step::row: {
                auto id = query->text(0);
                auto label = query->text(1);
                if (!id || !label) return Failure{read_failed};
                profiles.push_back({{"id", std::move(*id)}, {"label", std::move(*label)}});
            }
        }
    }
}

Status create_bot(State& state, const std::string& id, const std::string& label) {
    auto profile_id = normalize_profile_id(id);
    if (auto failure = profile_id.failure()) return *failure;
    const std::string_view trimmed = trim_white_space(label);
    // The reserved default id cannot be created this way, and a label that is empty or all white
    // space is refused with the same sentence.
    if (*profile_id == default_profile_id || trimmed.empty() || label.size() > label_limit) {
        return Failure{"Nom de profil invalide."};
    }
    auto db = state.settings_db.lock();
    if (!db) return Failure{storage_unavailable};
    constexpr const char* cannot_create = "Création impossible.";
    auto insert = sqlite::Statement::prepare(*db, "INSERT INTO bot_profiles(id,label) VALUES(?1,?2)");
    // The trimmed view is bound, so stored labels never carry outer white space. Any insert the
    // database refuses shows up as a step that is not done and gets the same failure.
    if (!insert || !insert->bind(1, *profile_id) || !insert->bind(2, trimmed)) return Failure{cannot_create};
    if (insert->step() != sqlite::Step::done) return Failure{cannot_create};
    return success();
}

}  // namespace vorlane
