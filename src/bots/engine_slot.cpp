#include "bots/engine_slot.hpp"

#include "bots/engine_exchange.hpp"
#include "bots/messages.hpp"

namespace vorlane {

Result<std::shared_ptr<EngineSlot>> engine_slot_for_profile(State& state, const std::string& profile_id) {
    auto slots = state.engine_slots.lock();
    if (!slots) return Failure{engine_messages::unavailable};
    auto& slot = (*slots)[profile_id];
    if (!slot) slot = std::make_shared<EngineSlot>();
    return slot;
}

namespace {

template <typename Reply>
Result<Reply> discarding_on_failure(EngineSlot::Hold& slot, Result<Reply> reply) {
    if (!reply) kill_engine(std::move(slot.engine()));
    return reply;
}

}  // namespace

Result<json> exchange_or_discard(EngineSlot::Hold& slot, const json& request) {
    return discarding_on_failure(slot, send_engine_request(*slot.engine(), request));
}

Result<std::string> exchange_text_or_discard(EngineSlot::Hold& slot, const json& request) {
    return discarding_on_failure(slot, send_engine_request_for_text(*slot.engine(), request));
}

}  // namespace vorlane
