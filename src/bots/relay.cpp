/*
 * Checks an editor payload, then queues it on the profile's engine slot. The profile id is
 * normalized first and the payload is checked second; only then is the payload shared. ask_slot
 * receives a turn callback, which refuses when no engine runs and otherwise forwards the payload
 * and reads the reply as text.
 */
#include "bots/relay.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "bots/engine_slot.hpp"
#include "bots/text_rules.hpp"
#include "settings/profile_id.hpp"

namespace vorlane {

namespace {

// The payload's checks, in order: a text action, one of the relayed actions, a server id, the size.
Status check_payload(const json& payload) {
    // find is only called on an object, so an array or a scalar payload gets the same
    // missing-action refusal.
    const auto action = payload.is_object() ? payload.find("action") : payload.end();
    if (!payload.is_object() || action == payload.end() || !action->is_string()) return Failure{"Action absente."};
    const auto& name = action->get_ref<const std::string&>();
    if (std::find(ENGINE_ACTIONS.begin(), ENGINE_ACTIONS.end(), name) == ENGINE_ACTIONS.end()) {
        return Failure{"Action non autorisée."};
    }
    const auto guild = payload.find("guildId");
    // Server ids follow the Discord id rule, so a numeric JSON guildId, or a string of 16 digits,
    // is refused.
    if (guild == payload.end() || !guild->is_string() || !is_discord_id(guild->get_ref<const std::string&>())) {
        return Failure{invalid_relay_request};
    }
    // Size is checked last, on the compact serialization, so how the payload arrived does not
    // count toward the limit.
    if (compact_json(payload).size() > engine_request_limit) return Failure{invalid_relay_request};
    return success();
}

}  // namespace

void relay_engine_request(State& state, json payload, const std::optional<std::string>& bot_id, const Reply& reply) {
    auto profile_id = normalize_profile_id(bot_id);
    if (auto failure = profile_id.failure()) return reply(*failure);
    if (auto failure = check_payload(payload).failure()) return reply(*failure);
    // The turn callback holds this shared pointer, which keeps the payload alive however late its
    // turn runs.
    auto shared = std::make_shared<const json>(std::move(payload));
    auto in_turn = [shared, reply](EngineSlot::Turn& turn) {
        turn.once_over(reply).with([&]() -> Result<std::string> {
            if (!turn.has_engine()) return Failure{"Démarrez le bot avant de configurer ses serveurs."};
            return turn.answer(*shared, EngineSlot::Reading::text);
        });
    };
    ask_slot(state, *profile_id, *shared, EngineSlot::Reading::text, std::move(in_turn), reply);
}

}  // namespace vorlane
