#include "app/dispatcher.hpp"

#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "app/command_table.hpp"
#include "settings/profile_id.hpp"
#include "support/task_pool.hpp"

namespace vorlane {

namespace {

// Answers a failure with its French sentence. A failure that has none (an internal one that no caller
// turned into a sentence) is logged, and the page gets a generic sentence instead of its English cause.
void reject(const shell::Responder& responder, std::string_view command, const Failure& failure) {
    if (failure.has_sentence()) {
        responder.reject(failure.message(), failure.is_lasting());
        return;
    }
    std::cerr << "command " << command << " failed: " << failure.cause() << std::endl;
    responder.reject(internal_error);
}

void run_command_task(const Command& command, const shell::Invocation& invocation) {
    if (!invocation.arguments.readable()) {
        invocation.responder.reject(command.refusal.text());
        return;
    }
    const auto state = invocation.app->managed().get<State>();
    if (!state) {
        reject(invocation.responder, command.name, Failure::internal("the program's state is not ready"));
        return;
    }
    CommandContext context{*state, *invocation.app};
    const shell::CommandArguments arguments(command.name, invocation.arguments.value(),
                                            invocation.arguments.with_repeated_keys());
    try {
        auto result = command.body(context, arguments);
        if (auto failure = result.failure()) {
            reject(invocation.responder, command.name, *failure);
        } else {
            invocation.responder.resolve(std::move(result).value());
        }
    } catch (const std::exception& error) {
        reject(invocation.responder, command.name, Failure::internal(error.what()));
    }
}

// The lane of a call: the profile that a command of one profile is about. None for other commands, and
// none for a call whose profile cannot be read, which its command refuses at once.
std::optional<std::string> lane_of(const Command& command, const shell::CallArguments& arguments) {
    if (!command.of_profile || !arguments.readable()) return std::nullopt;
    const auto bot_id = shell::CommandArguments(command.name, arguments.value()).optional_text("botId");
    if (!bot_id) return std::nullopt;
    auto profile_id = normalize_profile_id(*bot_id);
    if (!profile_id) return std::nullopt;
    return std::move(*profile_id);
}

}  // namespace

bool dispatch_command(shell::Invocation& invocation) {
    if (invocation.name == "quit_application") {
        invocation.app->exit(0);
        invocation.responder.resolve(json_null);
        return true;
    }
    const Command* command = find_command(invocation.name);
    if (command == nullptr) {
        // A call that cannot be read, its name included, gets the refusal of every unreadable call.
        if (invocation.arguments.readable()) return false;
        invocation.responder.reject(unreadable_call.text());
        return true;
    }
    shell::AppHandle* app = invocation.app;
    const shell::Responder responder = invocation.responder;
    const auto lane = lane_of(*command, invocation.arguments);
    auto task = [command, call = std::move(invocation)] { run_command_task(*command, call); };
    if (!(lane ? app->spawn_in_lane(*lane, std::move(task)) : app->spawn(std::move(task)))) {
        responder.reject(too_many_tasks);
    }
    return true;
}

}  // namespace vorlane
