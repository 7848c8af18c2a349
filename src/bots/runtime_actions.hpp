#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/command.hpp"
#include "core/state.hpp"

namespace vorlane {

// Runs one runtime action (`start`, `status`, `stop`, `publishPing`) on a profile's engine, launching
// the engine first when the profile has none, and answers the engine's reply unchanged. The start's
// token comes from the keyring and the exchange runs on the profile's engine slot: the action hands
// `reply` on to them, and whichever ends the action gives it, from its own thread. A failed exchange
// ends the engine; the next action launches a new one.
void run_runtime_action(State& state, std::string_view action, const std::optional<std::string>& guild_id,
                        const std::optional<std::string>& bot_id, const Reply& reply);

}  // namespace vorlane
