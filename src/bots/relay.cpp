#include "bots/relay.hpp"

#include <algorithm>

#include "bots/engine_slot.hpp"
#include "bots/text_rules.hpp"
#include "settings/profile_id.hpp"

namespace vorlane {

namespace {

// The payload's checks, in order: a text action, one of the relayed actions, a server id, the size.
Status check_payload(const json& payload) {
    const auto action = payload.is_object() ? payload.find("action") : payload.end();
    if (!payload.is_object() || action == payload.end() || !action->is_string()) return Failure{"Action absente."};
    const auto& name = action->get_ref<const std::string&>();
    if (std::find(ENGINE_ACTIONS.begin(), ENGINE_ACTIONS.end(), name) == ENGINE_ACTIONS.end()) {
        return Failure{"Action non autorisée."};
    }
    const auto guild = payload.find("guildId");
    if (guild == payload.end() || !guild->is_string() || !is_discord_id(guild->get_ref<const std::string&>())) {
        return Failure{invalid_relay_request};
    }
    if (compact_json(payload).size() > engine_request_limit) return Failure{invalid_relay_request};
    return success();
}

}  // namespace

Result<std::string> relay_engine_request(State& state, const json& payload, const std::optional<std::string>& bot_id) {
    auto profile_id = normalize_profile_id(bot_id);
    if (auto failure = profile_id.failure()) return *failure;
    if (auto failure = check_payload(payload).failure()) return *failure;
    auto slot = engine_slot_for_profile(state, *profile_id);
    if (auto failure = slot.failure()) return *failure;
    EngineSlot::Hold hold(**slot);
    if (!hold.engine()) return Failure{"Démarrez le bot avant de configurer ses serveurs."};
    return exchange_text_or_discard(hold, payload);
}

}  // namespace vorlane
