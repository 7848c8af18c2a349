#include "bots/commands.hpp"

#include "bots/config_commands.hpp"
#include "bots/discord_links.hpp"
#include "bots/profile_commands.hpp"
#include "bots/relay.hpp"
#include "bots/runtime_actions.hpp"

namespace vorlane {

namespace {

Result<std::string> as_answer(const Result<json>& value) {
    if (!value) return value.failure();
    return compact_json(*value);
}

Result<std::string> as_answer(const Status& done) {
    if (!done) return done.failure();
    return json_null;
}

// The token argument, kept only in memory that is wiped when it goes away.
Result<std::optional<SecretText>> token_argument(const shell::CommandArguments& args) {
    auto text = args.optional_text("token");
    if (!text) return text.failure();
    if (!*text) return std::optional<SecretText>();
    std::optional<SecretText> token(std::in_place, **text);
    wipe((*text)->data(), (*text)->capacity());
    return token;
}

Result<std::string> open_discord(CommandContext& context, const shell::CommandArguments& args) {
    const auto destination = args.required_text("destination");
    if (!destination) return destination.failure();
    const auto bot_id = args.optional_text("botId");
    if (!bot_id) return bot_id.failure();
    auto url = discord_destination_url(context.state, *destination, *bot_id);
    if (!url) return url.failure();
    return as_answer(open_in_browser(*url));
}

}  // namespace

std::vector<Command> bot_commands() {
    return {
        {"list_bots", [](CommandContext& context, const shell::CommandArguments&) { return list_bots(context.state); }},
        {"create_bot",
         [](CommandContext& context, const shell::CommandArguments& args) -> Result<std::string> {
             const auto id = args.required_text("id");
             if (!id) return id.failure();
             const auto label = args.required_text("label");
             if (!label) return label.failure();
             return as_answer(create_bot(context.state, *id, *label));
         }},
        {"load_config",
         [](CommandContext& context, const shell::CommandArguments& args) -> Result<std::string> {
             const auto bot_id = args.optional_text("botId");
             if (!bot_id) return bot_id.failure();
             return as_answer(load_config(context.state, *bot_id));
         }},
        {"save_config",
         [](CommandContext& context, const shell::CommandArguments& args) -> Result<std::string> {
             const auto config = args.record("config", config_from_json);
             if (!config) return config.failure();
             const auto bot_id = args.optional_text("botId");
             if (!bot_id) return bot_id.failure();
             const auto token = token_argument(args);
             if (!token) return token.failure();
             return as_answer(save_config(context.state, *config, *bot_id, *token));
         }},
        {"runtime_action",
         [](CommandContext& context, const shell::CommandArguments& args) -> Result<std::string> {
             const auto action = args.required_text("action");
             if (!action) return action.failure();
             const auto guild_id = args.optional_text("guildId");
             if (!guild_id) return guild_id.failure();
             const auto bot_id = args.optional_text("botId");
             if (!bot_id) return bot_id.failure();
             return as_answer(run_runtime_action(context.state, *action, *guild_id, *bot_id));
         }},
        {"engine_request",
         [](CommandContext& context, const shell::CommandArguments& args) -> Result<std::string> {
             const auto payload = args.any("payload");
             if (!payload) return payload.failure();
             const auto bot_id = args.optional_text("botId");
             if (!bot_id) return bot_id.failure();
             return as_answer(relay_engine_request(context.state, *payload, *bot_id));
         },
         invalid_relay_request},
        {"open_discord", open_discord},
    };
}

}  // namespace vorlane
