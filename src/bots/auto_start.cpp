#include "bots/auto_start.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bots/engine_slot.hpp"
#include "bots/runtime_actions.hpp"

namespace vorlane {

namespace {

// The ids of the marked profiles, in creation order; nothing when they cannot all be read.
std::optional<std::vector<std::string>> marked_profiles(State& state) {
    auto db = state.settings_db.lock();
    if (!db) return std::nullopt;
    auto query = sqlite::Statement::prepare(
        *db,
        "SELECT id FROM bot_profiles JOIN settings ON settings.key='auto-start:'||bot_profiles.id "
        "WHERE settings.value='true' ORDER BY bot_profiles.rowid");
    if (!query) return std::nullopt;
    std::vector<std::string> ids;
    for (;;) {
        switch (query->step()) {
            case sqlite::Step::done: return ids;
            case sqlite::Step::failed: return std::nullopt;
            case sqlite::Step::row: {
                auto id = query->text(0);
                if (!id) return std::nullopt;
                ids.push_back(std::move(*id));
            }
        }
    }
}

std::vector<std::shared_ptr<EngineSlot>> all_slots(State& state) {
    std::vector<std::shared_ptr<EngineSlot>> copy;
    auto slots = state.engine_slots.lock();
    if (!slots) return copy;
    for (const auto& [profile_id, slot] : *slots) copy.push_back(slot);
    return copy;
}

}  // namespace

void auto_start_bots(shell::AppHandle& app) {
    const auto state = app.managed().get<State>();
    if (!state) return;
    const auto ids = marked_profiles(*state);
    if (!ids) return;
    for (const auto& id : *ids) (void)run_runtime_action(*state, "start", std::nullopt, id);
}

void stop_all_engines(State& state) {
    state.exit_begun.store(true);
    state.keyring.cancel();  // a save waiting on the keyring holds its profile's slot until then
    for (const auto& slot : all_slots(state)) {
        EngineSlot::Hold hold(*slot);
        kill_engine(std::move(hold.engine()));
    }
}

}  // namespace vorlane
