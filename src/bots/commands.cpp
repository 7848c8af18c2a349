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
std::optional<SecretText> token_argument(const shell::CommandArguments& args) {
    auto text = args.optional_text("token");
    if (!text) return std::nullopt;
    std::optional<SecretText> token(std::in_place, *text);
    wipe(text->data(), text->capacity());
    return token;
}

Result<std::string> open_discord(CommandContext& context, const shell::CommandArguments& args) {
    const auto destination = args.required_text("destination");
    auto url = discord_destination_url(context.state, destination, args.optional_text("botId"));
    if (!url) return url.failure();
    return as_answer(open_in_browser(*url));
}

}  // namespace

std::vector<Command> bot_commands() {
    return {
        {"list_bots", [](CommandContext& context, const shell::CommandArguments&) { return list_bots(context.state); }},
        {"create_bot",
         [](CommandContext& context, const shell::CommandArguments& args) {
             const auto id = args.required_text("id");
             const auto label = args.required_text("label");
             return as_answer(create_bot(context.state, id, label));
         }},
        {"load_config",
         [](CommandContext& context, const shell::CommandArguments& args) {
             return as_answer(load_config(context.state, args.optional_text("botId")));
         }},
        {"save_config",
         [](CommandContext& context, const shell::CommandArguments& args) {
             const auto config = args.record("config", config_from_json);
             const auto bot_id = args.optional_text("botId");
             const auto token = token_argument(args);
             return as_answer(save_config(context.state, config, bot_id, token));
         }},
        {"runtime_action",
         [](CommandContext& context, const shell::CommandArguments& args) {
             const auto action = args.required_text("action");
             const auto guild_id = args.optional_text("guildId");
             const auto bot_id = args.optional_text("botId");
             return as_answer(run_runtime_action(context.state, action, guild_id, bot_id));
         }},
        {"engine_request",
         [](CommandContext& context, const shell::CommandArguments& args) {
             const auto payload = args.any("payload");
             return as_answer(relay_engine_request(context.state, payload, args.optional_text("botId")));
         }},
        {"open_discord", open_discord},
    };
}

}  // namespace vorlane
