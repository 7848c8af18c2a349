#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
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

// The one answer to a call from the page: its compact JSON result or its French failure. A command
// whose work waits on the keyring or on an engine hands it on to the owner of what it waits for, which
// gives it from its own thread once that work is done; only the first answer counts.
class Reply {
public:
    explicit Reply(std::function<void(Result<std::string>)> answer) : answer_(std::move(answer)) {}

    void operator()(Result<std::string> result) const { answer_(std::move(result)); }

    // Runs `work` and answers with its result; an exception out of it is answered as an internal failure.
    template <class Work>
    void with(Work&& work) const {
        (*this)([&]() -> Result<std::string> {
            try {
                return std::forward<Work>(work)();
            } catch (const std::exception& error) {
                return Failure::internal(error.what());
            }
        }());
    }

private:
    std::function<void(Result<std::string>)> answer_;
};

// A command's body: reads its arguments, does its work, and gives its compact JSON result or its
// French failure.
using CommandBody = std::function<Result<std::string>(CommandContext&, const shell::CommandArguments&)>;

// The body of a command whose work waits on the keyring or on an engine: it reads its arguments, does
// what needs no such wait, hands `reply` on to the owner of what it waits for and returns, which frees
// its worker. It keeps nothing of the context or the arguments.
using HandingBody = std::function<void(CommandContext&, const shell::CommandArguments&, const Reply&)>;

// The refusal of a call that cannot be read: its arguments (nested too deep, or text that is not
// Unicode), or its very name.
inline constexpr Sentence unreadable_call = "Requête invalide.";

struct Command {
    std::string_view name;
    std::variant<CommandBody, HandingBody> body;
    // The answer to a call whose arguments cannot be read.
    Sentence refusal = unreadable_call;
};

inline const std::string json_null = "null";

}  // namespace vorlane
