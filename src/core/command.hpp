#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/state.hpp"
#include "shell/app_handle.hpp"
#include "shell/command_args.hpp"
#include "support/result.hpp"

namespace vorlane {

// What a command task works with.
struct CommandContext {
    State& state;
    shell::AppHandle& app;
};

// A command's body: reads its arguments, does its work, and gives its compact JSON result or its
// French failure.
using CommandBody = std::function<Result<std::string>(CommandContext&, const shell::CommandArguments&)>;

// The refusal of a call that cannot be read: its arguments (nested too deep, or text that is not
// Unicode), or its very name.
inline constexpr Sentence unreadable_call = "Requête invalide.";

struct Command {
    std::string_view name;
    CommandBody body;
    // The answer to a call whose arguments cannot be read.
    Sentence refusal = unreadable_call;
    // Whether the command is about the one profile that its `botId` argument names: such calls run in
    // that profile's lane, a few at once, so that calls waiting on one profile never take every worker.
    bool of_profile = false;
};

// The same command, about the profile that its `botId` argument names.
inline Command of_profile(Command command) {
    command.of_profile = true;
    return command;
}

inline const std::string json_null = "null";

}  // namespace vorlane
