#include "app/dispatcher.hpp"

#include <exception>

#include "app/command_table.hpp"

namespace vorlane {

namespace {

void run_command_task(const Command& command, const shell::Invocation& invocation) {
    const auto state = invocation.app->managed().get<State>();
    if (!state) {
        invocation.responder.reject("state not managed");
        return;
    }
    CommandContext context{*state, *invocation.app};
    const shell::CommandArguments arguments(command.name, invocation.arguments.value(),
                                            invocation.arguments.with_repeated_keys());
    try {
        auto result = command.body(context, arguments);
        if (result) {
            invocation.responder.resolve(std::move(result).value());
        } else {
            invocation.responder.reject(result.message());
        }
    } catch (const shell::ArgumentError& error) {
        invocation.responder.reject(error.what());
    } catch (const std::exception& error) {
        invocation.responder.reject(std::string("command `") + std::string(command.name) + "` failed: " + error.what());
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
    if (command == nullptr) return false;
    invocation.app->spawn([command, call = std::move(invocation)] { run_command_task(*command, call); });
    return true;
}

}  // namespace vorlane
