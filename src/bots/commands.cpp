/*
 * Builds the table of bot commands, each a command name bound to a handler that reads its
 * arguments and passes them to the bot modules. Handlers without a `Reply` return their answer
 * directly; those with one answer through it, possibly later, once the work they start is done.
 * Each handler reads its arguments in a fixed order and stops at the first that is missing or
 * malformed, answering with that failure, so the earliest bad argument decides the error.
 */
#include "bots/commands.hpp"

#include "bots/config_commands.hpp"
#include "bots/discord_links.hpp"
#include "bots/profile_commands.hpp"
#include "bots/relay.hpp"
#include "bots/runtime_actions.hpp"

namespace vorlane {

namespace {

// Turns a status into an answer: its failure unchanged, or JSON null on success, which is what
// commands with no result give back.
Result<std::string> as_answer(const Status& done) {
    if (auto failure = done.failure()) return *failure;
    return json_null;
}

// The token argument, kept only in memory that is wiped when it goes away.
Result<std::optional<SecretText>> token_argument(const shell::CommandArguments& args) {
    auto text = args.optional_text("token");
    if (auto failure = text.failure()) return *failure;
    // An absent token is not a failure but an empty optional, so a save without one stores no
    // token and leaves any stored token untouched.
    if (!*text) return std::optional<SecretText>();
    std::optional<SecretText> token(std::in_place, **text);
    // The token now lives in the `SecretText`, so the ordinary string's buffer is wiped over its
    // whole capacity, not just its length, before it is freed.
    wipe((*text)->data(), (*text)->capacity());
    return token;
}

Result<std::string> open_discord(CommandContext& context, const shell::CommandArguments& args) {
    const auto destination = args.required_text("destination");
    if (auto failure = destination.failure()) return *failure;
    const auto bot_id = args.optional_text("botId");
    if (auto failure = bot_id.failure()) return *failure;
    // The URL is built and checked first; only an address that passed those checks reaches the
    // browser.
    auto url = discord_destination_url(context.state, *destination, *bot_id);
    if (auto failure = url.failure()) return *failure;
    return as_answer(open_in_browser(*url));
}

}  // namespace

std::vector<Command> bot_commands() {
    return {
        {"list_bots", [](CommandContext& context, const shell::CommandArguments&) { return list_bots(context.state); }},
        {"create_bot",
         [](CommandContext& context, const shell::CommandArguments& args) -> Result<std::string> {
             const auto id = args.required_text("id");
             if (auto failure = id.failure()) return *failure;
             const auto label = args.required_text("label");
             if (auto failure = label.failure()) return *failure;
             return as_answer(create_bot(context.state, *id, *label));
         }},
        {"load_config",
         [](CommandContext& context, const shell::CommandArguments& args, const Reply& reply) {
             const auto bot_id = args.optional_text("botId");
             // Returning the reply's call ends the handler right after answering, so a failed
             // argument read never also starts the load.
             if (auto failure = bot_id.failure()) return reply(*failure);
             load_config(context.state, *bot_id, reply);
         }},
        {"save_config",
         [](CommandContext& context, const shell::CommandArguments& args, const Reply& reply) {
             const auto config = args.record("config", config_from_json);
             if (auto failure = config.failure()) return reply(*failure);
             const auto bot_id = args.optional_text("botId");
             if (auto failure = bot_id.failure()) return reply(*failure);
             auto token = token_argument(args);
             if (auto failure = token.failure()) return reply(*failure);
             // The token is moved so that the only copy goes on to `save_config`.
             save_config(context.state, *config, *bot_id, std::move(*token), reply);
         }},
        {"runtime_action",
         [](CommandContext& context, const shell::CommandArguments& args, const Reply& reply) {
             const auto action = args.required_text("action");
             if (auto failure = action.failure()) return reply(*failure);
             const auto guild_id = args.optional_text("guildId");
             if (auto failure = guild_id.failure()) return reply(*failure);
             const auto bot_id = args.optional_text("botId");
             if (auto failure = bot_id.failure()) return reply(*failure);
             run_runtime_action(context.state, *action, *guild_id, *bot_id, reply);
         }},
        {"engine_request",
         [](CommandContext& context, const shell::CommandArguments& args, const Reply& reply) {
             // The payload may be any JSON value; it is moved into the relay rather than copied.
             auto payload = args.any("payload");
             if (auto failure = payload.failure()) return reply(*failure);
             const auto bot_id = args.optional_text("botId");
             if (auto failure = bot_id.failure()) return reply(*failure);
             relay_engine_request(context.state, std::move(*payload), *bot_id, reply);
         },
         invalid_relay_request},
        {"open_discord", open_discord},
    };
}

}  // namespace vorlane
