#include "bots/config_commands.hpp"

#include <algorithm>
#include <utility>

#include "bots/engine_exchange.hpp"
#include "bots/engine_slot.hpp"
#include "bots/text_rules.hpp"
#include "settings/profile_id.hpp"
#include "settings/token_vault.hpp"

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
// engine in its slot, out of step: the profile's next runtime action or relayed request ends it.
Status check_bot_stopped(EngineSlot::Hold& slot) {
    if (!slot.engine()) return success();
    auto reply = send_engine_request(*slot.engine(), json{{"action", "status"}});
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

Status store_token(const platform::Keyring& keyring, const std::string& profile_id, const SecretText& token) {
    if (!is_token_well_formed(token.view())) return Failure{"Format du token invalide."};
    const auto written = write_token(keyring, open_profile_token_entry(profile_id), token.view());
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

}  // namespace

bool is_token_well_formed(std::string_view token) {
    return token.size() >= 20 && token.size() <= 256 && !contains_white_space(token);
}

Result<json> load_config(State& state, const std::optional<std::string>& bot_id) {
    auto profile_id = normalize_profile_id(bot_id);
    if (auto failure = profile_id.failure()) return *failure;
    auto config = load_profile_config(state.settings_db, *profile_id);
    if (auto failure = config.failure()) return *failure;
    const auto token = read_token(state.keyring, open_profile_token_entry(*profile_id));
    if (auto refused = refusal_for_want_of_thread(token.failure())) return *refused;
    return json{{"config", *config ? config_as_object(**config) : json(nullptr)}, {"tokenSaved", token.ok()}};
}

Status save_config(State& state, const Config& config, const std::optional<std::string>& bot_id,
                   const std::optional<SecretText>& token) {
    if (!is_discord_id(config.application_id) || !(config.guild_id.empty() || is_discord_id(config.guild_id))) {
        return Failure{"Identifiant Discord invalide."};
    }
    auto profile_id = normalize_profile_id(bot_id);
    if (auto failure = profile_id.failure()) return *failure;
    auto slot = engine_slot_for_profile(state, *profile_id);
    if (auto failure = slot.failure()) return *failure;
    EngineSlot::Hold hold(**slot);
    if (auto stopped = check_bot_stopped(hold); !stopped) return stopped;
    const auto claim = claim_application(state, *profile_id, config);
    if (auto failure = claim.failure()) return *failure;
    // The keyring may wait on its unlock prompt for as long as the person leaves it open: only this
    // profile's slot is held meanwhile, and the exit gives up on the wait.
    if (token) {
        if (auto stored = store_token(state.keyring, *profile_id, *token); !stored) return stored;
    }
    auto db = state.settings_db.lock();
    if (!db) return Failure{storage_unavailable};
    return store_config(*db, *profile_id, config);
}

}  // namespace vorlane
