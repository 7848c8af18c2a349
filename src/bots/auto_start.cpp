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

// Starts the marked profiles from `next` on, each once the previous start has been answered, without
// waiting for any: the answer of one start, from wherever it comes, starts the next.
void start_from(State& state, const std::shared_ptr<const std::vector<std::string>>& ids, std::size_t next) {
    if (next == ids->size()) return;
    run_runtime_action(state, "start", std::nullopt, (*ids)[next],
                       Reply([&state, ids, next](const Result<std::string>&) { start_from(state, ids, next + 1); }));
}

}  // namespace

void auto_start_bots(shell::AppHandle& app) {
    const auto state = app.managed().get<State>();
    if (!state) return;
    auto ids = marked_profiles(*state);
    if (!ids) return;
    start_from(*state, std::make_shared<const std::vector<std::string>>(std::move(*ids)), 0);
}

void stop_all_engines(State& state) {
    state.begin_exit();
    for (const auto& slot : all_slots(state)) slot->end_engine_first();
}

}  // namespace vorlane
