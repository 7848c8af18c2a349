#include "bots/runtime_actions.hpp"

#include <memory>
#include <utility>

#include "bots/engine_slot.hpp"
#include "bots/text_rules.hpp"
#include "settings/config.hpp"
#include "settings/profile_id.hpp"
#include "settings/token_vault.hpp"

namespace vorlane {

namespace {

// A request on its way to the engine. The copy of the token that a start request holds is overwritten
// when the request goes away, sent or not.
struct OutgoingRequest {
    json value;

    explicit OutgoingRequest(json request) : value(std::move(request)) {}
    ~OutgoingRequest() {
        if (auto token = value.find("token"); token != value.end() && token->is_string()) {
            auto& text = token->get_ref<std::string&>();
            wipe(text.data(), text.capacity());
        }
    }
    OutgoingRequest(const OutgoingRequest&) = delete;
    OutgoingRequest& operator=(const OutgoingRequest&) = delete;
};

// The request of every action but `start`, which needs the keyring.
Result<json> build_request(std::string_view action, const std::optional<std::string>& guild_id) {
    if (action == "status" || action == "stop") return json{{"action", action}};
    if (action == "publishPing") {
        if (!guild_id) return Failure{"Sélectionnez un serveur."};
        if (!is_discord_id(*guild_id)) return Failure{"Serveur invalide."};
        return json{{"action", action}, {"guildId", *guild_id}};
    }
    return Failure{"Action non autorisée."};
}

// Exchanges the request on the profile's engine slot, which launches the engine when it has none and
// answers the reply.
void exchange_on_slot(State& state, const std::string& profile_id,
                      const std::shared_ptr<const OutgoingRequest>& request, const Reply& reply) {
    auto in_turn = [&state, request, reply](EngineSlot::Turn& turn) {
        turn.once_over(reply).with([&]() -> Result<std::string> {
            if (auto launched = turn.launch_if_empty(state); !launched) return *launched.failure();
            return turn.answer(request->value, EngineSlot::Reading::value);
        });
    };
    ask_slot(state, profile_id, request->value, EngineSlot::Reading::value, std::move(in_turn), reply);
}

// The start request: the profile's stored application id and member-events switch, and its token,
// which the keyring gives once it can; then the exchange.
void start(State& state, const std::string& profile_id, const Reply& reply) {
    auto config = load_profile_config(state.settings_db, profile_id);
    if (auto failure = config.failure()) return reply(*failure);
    if (!*config) return reply(Failure{"Configurez votre bot avant de démarrer."});
    json request = {
        {"action", "start"}, {"applicationId", (*config)->application_id}, {"memberEvents", (*config)->member_events}};
    read_token(
        state.keyring, open_profile_token_entry(profile_id),
        [&state, profile_id, request = std::move(request), reply](Result<SecretText, platform::SecretError> token) {
            if (auto refused = refusal_for_want_of_thread(token.failure())) return reply(*refused);
            if (!token) {
                return reply(Failure{"Token absent du coffre Windows. Enregistrez-le dans la configuration."});
            }
            auto start = std::make_shared<OutgoingRequest>(request);
            start->value["token"] = token->view();
            exchange_on_slot(state, profile_id, std::move(start), reply);
        });
}

}  // namespace

void run_runtime_action(State& state, std::string_view action, const std::optional<std::string>& guild_id,
                        const std::optional<std::string>& bot_id, const Reply& reply) {
    auto profile_id = normalize_profile_id(bot_id);
    if (auto failure = profile_id.failure()) return reply(*failure);
    if (action == "start") return start(state, *profile_id, reply);
    auto request = build_request(action, guild_id);
    if (auto failure = request.failure()) return reply(*failure);
    exchange_on_slot(state, *profile_id, std::make_shared<OutgoingRequest>(std::move(*request)), reply);
}

}  // namespace vorlane
