#include "bots/runtime_actions.hpp"

#include "bots/engine_slot.hpp"
#include "bots/text_rules.hpp"
#include "settings/config.hpp"
#include "settings/profile_id.hpp"
#include "settings/token_vault.hpp"

namespace vorlane {

namespace {

// The start request: the profile's stored application id and member-events switch, and its token.
Result<json> start_request(State& state, const std::string& profile_id) {
    auto config = load_profile_config(state.settings_db, profile_id);
    if (auto failure = config.failure()) return *failure;
    if (!*config) return Failure{"Configurez votre bot avant de démarrer."};
    auto token = read_token(state.keyring, open_profile_token_entry(profile_id));
    if (auto refused = refusal_for_want_of_thread(token.failure())) return *refused;
    if (!token) {
        return Failure{"Token absent du coffre Windows. Enregistrez-le dans la configuration."};
    }
    return json{{"action", "start"},
                {"applicationId", (*config)->application_id},
                {"memberEvents", (*config)->member_events},
                {"token", token->view()}};
}

Result<json> build_request(State& state, std::string_view action, const std::optional<std::string>& guild_id,
                           const std::string& profile_id) {
    if (action == "status" || action == "stop") return json{{"action", action}};
    if (action == "start") return start_request(state, profile_id);
    if (action == "publishPing") {
        if (!guild_id) return Failure{"Sélectionnez un serveur."};
        if (!is_discord_id(*guild_id)) return Failure{"Serveur invalide."};
        return json{{"action", action}, {"guildId", *guild_id}};
    }
    return Failure{"Action non autorisée."};
}

// Overwrites the copy of the token that a start request holds, once the request is done with.
struct TokenWipedOnExit {
    json& request;
    ~TokenWipedOnExit() {
        if (auto token = request.find("token"); token != request.end() && token->is_string()) {
            auto& text = token->get_ref<std::string&>();
            wipe(text.data(), text.capacity());
        }
    }
};

}  // namespace

Result<json> run_runtime_action(State& state, std::string_view action, const std::optional<std::string>& guild_id,
                                const std::optional<std::string>& bot_id) {
    auto profile_id = normalize_profile_id(bot_id);
    if (auto failure = profile_id.failure()) return *failure;
    auto request = build_request(state, action, guild_id, *profile_id);
    if (auto failure = request.failure()) return *failure;
    const TokenWipedOnExit wiped{*request};
    auto slot = engine_slot_for_profile(state, *profile_id);
    if (auto failure = slot.failure()) return *failure;
    EngineSlot::Hold hold(**slot);
    if (!hold.engine()) {
        auto launched = launch_engine(state);
        if (auto failure = launched.failure()) return *failure;
        hold.engine() = std::move(*launched);
    }
    return exchange_or_discard(hold, *request);
}

}  // namespace vorlane
