#pragma once

#include <memory>
#include <string>

#include "bots/engine_process.hpp"
#include "bots/fair_lock.hpp"
#include "core/state.hpp"
#include "support/json.hpp"
#include "support/result.hpp"

namespace vorlane {

// A profile's place for its one engine: a first-come-first-served lock around an optional running
// engine. Empty means that no engine runs for the profile.
struct EngineSlot {
public:
    // The slot's lock, held for as long as this lives; only a holder sees the engine.
    class Hold {
    public:
        explicit Hold(EngineSlot& slot) : slot_(slot) { slot_.lock_.lock(); }
        ~Hold() { slot_.lock_.unlock(); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

        std::unique_ptr<EngineProcess>& engine() { return slot_.engine_; }

    private:
        EngineSlot& slot_;
    };

private:
    FairLock lock_;
    std::unique_ptr<EngineProcess> engine_;
};

// The slot of an already-normalized profile id, created empty on first use.
Result<std::shared_ptr<EngineSlot>> engine_slot_for_profile(State& state, const std::string& profile_id);

// One exchange with the slot's engine; a failed exchange takes the engine out of the slot and kills it.
Result<json> exchange_or_discard(EngineSlot::Hold& slot, const json& request);

// The same, for a reply handed on as its JSON text.
Result<std::string> exchange_text_or_discard(EngineSlot::Hold& slot, const json& request);

}  // namespace vorlane
