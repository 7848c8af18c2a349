/*
 * Serves the `load_preferences` and `save_preferences` commands. Loading joins the stored global
 * preferences, the real state of the session's start-up entry and the profile's own
 * automatic-start flag. Saving checks the profile id and the language; when automatic start is
 * asked for, it first requires a configured profile and a token readable from the keyring, then
 * applies the save on a worker. `apply_preferences` changes the start-up entry before storing the
 * preferences, and puts the entry back when storing fails.
 */
#include "preferences/commands.hpp"

#include "preferences/startup_entry.hpp"
#include "settings/config.hpp"
#include "settings/profile_id.hpp"
#include "settings/token_vault.hpp"
#include "support/task_pool.hpp"

namespace vorlane {

namespace {

constexpr const char* configure_first = "Configurez le bot et son token avant le démarrage automatique.";

// A failure passes through unchanged; preferences become the JSON text that the command answers
// with.
Result<std::string> as_answer(const Result<Preferences>& preferences) {
    if (auto failure = preferences.failure()) return *failure;
    return serialize_preferences(*preferences);
}

}  // namespace

// Each step stops at the first failure. The start-up flag comes from the entry itself, not from
// the stored preferences, so a change made outside the program shows.
Result<Preferences> load_preferences(State& state, const std::optional<std::string>& bot_id) {
    auto profile_id = normalize_profile_id(bot_id);
    if (auto failure = profile_id.failure()) return *failure;
    auto preferences = read_preferences(state.settings_db);
    if (auto failure = preferences.failure()) return *failure;
    auto start_with_session = read_windows_autostart();
    if (auto failure = start_with_session.failure()) return *failure;
    auto auto_start = read_auto_start(state.settings_db, *profile_id);
    if (auto failure = auto_start.failure()) return *failure;
    return Preferences{preferences->language, preferences->minimize_to_tray, *start_with_session, *auto_start};
}

namespace {

// The start-up entry and the stored preferences, both or neither.
Result<Preferences> apply_preferences(State& state, const Preferences& preferences, const std::string& profile_id) {
    auto current = read_windows_autostart();
    if (auto failure = current.failure()) return *failure;
    // The entry is written only when it differs, so an unchanged entry needs no undo. Example:
    // entry off and asked on, storing fails, the entry is set back to off; a failure of that undo
    // is ignored and the store's failure is reported.
    const bool changes_entry = *current != preferences.start_with_windows;
    if (changes_entry) {
        if (auto failure = set_windows_autostart(preferences.start_with_windows).failure()) return *failure;
    }
    if (auto failure = store_preferences(state.settings_db, preferences, profile_id).failure()) {
        if (changes_entry) (void)set_windows_autostart(*current);
        return *failure;
    }
    return preferences;
}

void save_preferences(CommandContext& context, const Preferences& preferences, const std::optional<std::string>& bot_id,
                      const Reply& reply) {
    auto profile_id = normalize_profile_id(bot_id);
    if (auto failure = profile_id.failure()) return reply(*failure);
    // Only "fr" and "en" are accepted.
    if (preferences.language != "fr" && preferences.language != "en") return reply(Failure{"Langue indisponible."});
    State& state = context.state;
    // Without automatic start no token is needed, so the keyring is never asked.
    if (!preferences.auto_start_bot) {
        return reply.with([&] { return as_answer(apply_preferences(state, preferences, *profile_id)); });
    }
    // The automatic start needs a configured profile whose token can be read: the keyring says so once
    // it can, and the rest of the save goes back to a worker.
    auto config = load_profile_config(state.settings_db, *profile_id);
    if (auto failure = config.failure()) return reply(*failure);
    // No configuration stored for the profile is answered like a missing token.
    if (!*config) return reply(Failure{configure_first});
    shell::AppHandle& app = context.app;
    // The callback may run on the keyring's thread; `state` and `app` are captured by reference,
    // so they must outlive the keyring call.
    read_token(state.keyring, open_profile_token_entry(*profile_id),
               [&state, &app, preferences, profile_id = *profile_id,
                reply](const Result<SecretText, platform::SecretError>& token) {
                   if (auto refused = refusal_for_want_of_thread(token.failure())) return reply(*refused);
                   // Any token failure other than a refused thread, a locked keyring or a missing
                   // item alike, is answered with `configure_first`.
                   if (!token) return reply(Failure{configure_first});
                   // The save goes to a worker so that the keyring's `done` stays brief, as
                   // `Keyring` requires; a refused spawn answers `too_many_tasks`.
                   const bool spawned = app.spawn([&state, preferences, profile_id, reply] {
                       reply.with([&] { return as_answer(apply_preferences(state, preferences, profile_id)); });
                   });
                   if (!spawned) reply(Failure{too_many_tasks});
               });
}

}  // namespace

// `load_preferences` answers at once; `save_preferences` answers through `reply`, possibly later
// from another thread. `botId` is optional in both.
std::vector<Command> preference_commands() {
    return {
        {"load_preferences",
         [](CommandContext& context, const shell::CommandArguments& args) -> Result<std::string> {
             const auto bot_id = args.optional_text("botId");
             if (auto failure = bot_id.failure()) return *failure;
             return as_answer(load_preferences(context.state, *bot_id));
         }},
        {"save_preferences",
         [](CommandContext& context, const shell::CommandArguments& args, const Reply& reply) {
             const auto preferences = args.record("preferences", preferences_from_json);
             if (auto failure = preferences.failure()) return reply(*failure);
             const auto bot_id = args.optional_text("botId");
             if (auto failure = bot_id.failure()) return reply(*failure);
             save_preferences(context, *preferences, *bot_id, reply);
         }},
    };
}

}  // namespace vorlane
