#include "bots/config_commands.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "bots/engine_slot.hpp"
#include "bots/text_rules.hpp"
#include "settings/profile_id.hpp"
#include "settings/token_vault.hpp"
#include "support/one_answer.hpp"

namespace vorlane {

namespace {

json config_as_object(const Config& config) {
    return {{"applicationId", config.application_id},
            {"guildId", config.guild_id},
            {"memberEvents", config.member_events},
            {"minimizeToTray", config.minimize_to_tray}};
}

// Whether a status reply says the bot is stopped or in error.
bool reports_bot_stopped(const json& reply) {
    if (!reply.is_object()) return false;
    const auto data = reply.find("data");
    if (data == reply.end() || !data->is_object()) return false;
    const auto status = data->find("status");
    return status != data->end() && status->is_string() && (*status == "stopped" || *status == "error");
}

// Asks the slot's engine, when one runs, whether its bot is stopped. A failed exchange leaves the
// engine in its slot, unless the slot ends it for being out of step.
Status check_bot_stopped(EngineSlot::Turn& slot) {
    if (!slot.has_engine()) return success();
    auto reply = slot.exchange(json{{"action", "status"}}, EngineSlot::AfterFailure::keep_engine);
    if (auto failure = reply.failure()) return *failure;
    if (!reports_bot_stopped(*reply)) return Failure{"Arrêtez le bot avant de modifier sa configuration."};
    return success();
}

// A query that gives one boolean; nothing when it fails.
std::optional<bool> query_flag(sqlite::Connection& db, const char* sql, std::string_view first,
                               std::optional<std::string_view> second = std::nullopt) {
    auto query = sqlite::Statement::prepare(db, sql);
    if (!query || !query->bind(1, first) || (second && !query->bind(2, *second))) return std::nullopt;
    if (query->step() != sqlite::Step::row) return std::nullopt;
    auto flag = query->integer(0);
    if (!flag) return std::nullopt;
    return *flag != 0;
}

// Whether another profile's save has checked the same application and not yet written it.
bool claimed_by_another(const ApplicationClaims& claims, const std::string& profile_id, const Config& config) {
    return std::any_of(claims.begin(), claims.end(), [&](const auto& claim) {
        return claim.first != profile_id && claim.second == config.application_id;
    });
}

Status check_profile_can_take(sqlite::Connection& db, const ApplicationClaims& claims, const std::string& profile_id,
                              const Config& config) {
    const auto exists = query_flag(db, "SELECT EXISTS(SELECT 1 FROM bot_profiles WHERE id=?1)", profile_id);
    if (!exists) return Failure{"Profil introuvable."};
    if (!*exists) return Failure{"Créez le profil avant de le configurer."};
    const auto taken = query_flag(db,
                                  "SELECT EXISTS(SELECT 1 FROM settings WHERE (key='bot' OR key LIKE 'bot:%') "
                                  "AND key<>?1 AND CASE WHEN json_valid(value) THEN "
                                  "json_extract(value,'$.applicationId') END = ?2)",
                                  profile_settings_key(profile_id), config.application_id);
    if (!taken) return Failure{read_failed};
    if (*taken || claimed_by_another(claims, profile_id, config)) {
        return Failure{"Cette application Discord est déjà configurée dans un autre profil."};
    }
    return success();
}

// A save's hold on its application id from its checks to the end of the save.
class ApplicationClaim {
public:
    ApplicationClaim(Guarded<ApplicationClaims>& claims, std::string profile_id)
        : claims_(&claims), profile_id_(std::move(profile_id)) {}
    ApplicationClaim(ApplicationClaim&& other) noexcept
        : claims_(std::exchange(other.claims_, nullptr)), profile_id_(std::move(other.profile_id_)) {}
    ApplicationClaim& operator=(ApplicationClaim&&) = delete;
    ApplicationClaim(const ApplicationClaim&) = delete;
    ApplicationClaim& operator=(const ApplicationClaim&) = delete;
    ~ApplicationClaim() {
        if (claims_ == nullptr) return;
        if (auto claims = claims_->lock()) claims->erase(profile_id_);
    }

private:
    Guarded<ApplicationClaims>* claims_;
    std::string profile_id_;
};

// The checks that need the settings lock, then the claim of the application id, so that the lock can
// be let go while the token goes to the keyring.
Result<ApplicationClaim> claim_application(State& state, const std::string& profile_id, const Config& config) {
    auto db = state.settings_db.lock();
    if (!db) return Failure{storage_unavailable};
    auto claims = state.application_claims.lock();
    if (!claims) return Failure{storage_unavailable};
    if (auto free = check_profile_can_take(*db, *claims, profile_id, config); !free) return *free.failure();
    (*claims)[profile_id] = config.application_id;
    return ApplicationClaim(state.application_claims, profile_id);
}

// Writes the token and waits, on the slot's thread, for the keyring's answer: the keyring may wait on its
// unlock prompt for as long as the person leaves it open, and the exit cancels that wait.
Status store_token(const platform::Keyring& keyring, const std::string& profile_id, const SecretText& token) {
    if (!is_token_well_formed(token.view())) return Failure{"Format du token invalide."};
    const auto written = wait_for_answer<StatusOf<platform::SecretError>>([&](platform::Keyring::Stored done) {
        write_token(keyring, open_profile_token_entry(profile_id), token.view(), std::move(done));
    });
    if (auto refused = refusal_for_want_of_thread(written.failure())) return *refused;
    if (!written) return Failure{"Enregistrement dans le coffre Windows impossible."};
    return success();
}

Status store_config(sqlite::Connection& db, const std::string& profile_id, const Config& config) {
    auto upsert = sqlite::Statement::prepare(
        db, "INSERT INTO settings(key,value) VALUES(?1,?2) ON CONFLICT(key) DO UPDATE SET value=excluded.value");
    if (!upsert || !upsert->bind(1, profile_settings_key(profile_id)) || !upsert->bind(2, serialize_config(config)) ||
        upsert->step() != sqlite::Step::done) {
        return Failure{"Enregistrement SQLite impossible."};
    }
    return success();
}

// The save's steps from its turn on the profile's slot: the status of the running engine, the checks
// under the settings lock and the claim of the application, the token, then the row.
Status save_in_turn(State& state, EngineSlot::Turn& slot, const Config& config, const std::string& profile_id,
                    const std::optional<SecretText>& token) {
    if (auto stopped = check_bot_stopped(slot); !stopped) return stopped;
    const auto claim = claim_application(state, profile_id, config);
    if (auto failure = claim.failure()) return *failure;
    if (token) {
        if (auto stored = store_token(state.keyring, profile_id, *token); !stored) return stored;
    }
    auto db = state.settings_db.lock();
    if (!db) return Failure{storage_unavailable};
    return store_config(*db, profile_id, config);
}

}  // namespace

bool is_token_well_formed(std::string_view token) {
    return token.size() >= 20 && token.size() <= 256 && !contains_white_space(token);
}

void load_config(State& state, const std::optional<std::string>& bot_id, const Reply& reply) {
    auto profile_id = normalize_profile_id(bot_id);
    if (auto failure = profile_id.failure()) return reply(*failure);
    auto config = load_profile_config(state.settings_db, *profile_id);
    if (auto failure = config.failure()) return reply(*failure);
    json stored = *config ? config_as_object(**config) : json(nullptr);
    read_token(state.keyring, open_profile_token_entry(*profile_id),
               [stored = std::move(stored), reply](Result<SecretText, platform::SecretError> token) {
                   if (auto refused = refusal_for_want_of_thread(token.failure())) return reply(*refused);
                   reply.with([&] { return compact_json(json{{"config", stored}, {"tokenSaved", token.ok()}}); });
               });
}

void save_config(State& state, const Config& config, const std::optional<std::string>& bot_id,
                 std::optional<SecretText> token, const Reply& reply) {
    if (!is_discord_id(config.application_id) || !(config.guild_id.empty() || is_discord_id(config.guild_id))) {
        return reply(Failure{"Identifiant Discord invalide."});
    }
    auto profile_id = normalize_profile_id(bot_id);
    if (auto failure = profile_id.failure()) return reply(*failure);
    auto save = [&state, config, profile_id = *profile_id,
                 token = std::make_shared<const std::optional<SecretText>>(std::move(token)),
                 reply](EngineSlot::Turn& slot) {
        slot.once_over(reply).with([&]() -> Result<std::string> {
            if (auto failure = save_in_turn(state, slot, config, profile_id, *token).failure()) return *failure;
            return json_null;
        });
    };
    submit_to_slot(state, *profile_id, std::move(save), reply);
}

}  // namespace vorlane
