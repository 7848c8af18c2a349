#include "bots/config_commands.hpp"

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
// engine in its slot.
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

Status check_profile_can_take(sqlite::Connection& db, const std::string& profile_id, const Config& config) {
    const auto exists = query_flag(db, "SELECT EXISTS(SELECT 1 FROM bot_profiles WHERE id=?1)", profile_id);
    if (!exists) return Failure{"Profil introuvable."};
    if (!*exists) return Failure{"Créez le profil avant de le configurer."};
    const auto taken = query_flag(db,
                                  "SELECT EXISTS(SELECT 1 FROM settings WHERE (key='bot' OR key LIKE 'bot:%') "
                                  "AND key<>?1 AND CASE WHEN json_valid(value) THEN "
                                  "json_extract(value,'$.applicationId') END = ?2)",
                                  profile_settings_key(profile_id), config.application_id);
    if (!taken) return Failure{read_failed};
    if (*taken) return Failure{"Cette application Discord est déjà configurée dans un autre profil."};
    return success();
}

Status store_token(const std::string& profile_id, const SecretText& token) {
    if (!is_token_well_formed(token.view())) return Failure{"Format du token invalide."};
    if (!write_token(open_profile_token_entry(profile_id), token.view())) {
        return Failure{"Enregistrement dans le coffre Windows impossible."};
    }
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
    const bool token_saved = read_token(open_profile_token_entry(*profile_id)).ok();
    return json{{"config", *config ? config_as_object(**config) : json(nullptr)}, {"tokenSaved", token_saved}};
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
    auto db = state.settings_db.lock();
    if (!db) return Failure{storage_unavailable};
    if (auto free = check_profile_can_take(*db, *profile_id, config); !free) return free;
    if (token) {
        if (auto stored = store_token(*profile_id, *token); !stored) return stored;
    }
    return store_config(*db, *profile_id, config);
}

}  // namespace vorlane
