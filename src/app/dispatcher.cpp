#include "app/dispatcher.hpp"

#include <exception>
#include <iostream>
#include <string>
#include <string_view>
#include <variant>

#include "app/command_table.hpp"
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

// The call's one answer, which its command may give from any thread.
Reply reply_to(const shell::Responder& responder, std::string_view command) {
    return Reply([responder, command](Result<std::string> result) {
        if (auto failure = result.failure()) {
            reject(responder, command, *failure);
        } else {
            responder.resolve(std::move(result).value());
        }
    });
}

void run_command_task(const Command& command, const shell::Invocation& invocation) {
    if (!invocation.arguments.readable()) {
        invocation.responder.reject(command.refusal.text());
        return;
    }
    const Reply reply = reply_to(invocation.responder, command.name);
    const auto state = invocation.app->managed().get<State>();
    if (!state) {
        reply(Failure::internal("the program's state is not ready"));
        return;
    }
    CommandContext context{*state, *invocation.app};
    const shell::CommandArguments arguments(command.name, invocation.arguments.value(),
                                            invocation.arguments.with_repeated_keys());
    if (const auto* body = std::get_if<CommandBody>(&command.body)) {
        reply.with([&] { return (*body)(context, arguments); });
        return;
    }
    try {
        std::get<HandingBody>(command.body)(context, arguments, reply);
    } catch (const std::exception& error) {
        reply(Failure::internal(error.what()));
    }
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
    if (!app->spawn([command, call = std::move(invocation)] { run_command_task(*command, call); })) {
        responder.reject(too_many_tasks);
    }
    return true;
}

}  // namespace vorlane
