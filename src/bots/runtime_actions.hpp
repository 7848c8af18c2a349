#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/state.hpp"
#include "support/json.hpp"
#include "support/result.hpp"

namespace vorlane {

// Runs one runtime action (`start`, `status`, `stop`, `publishPing`) on a profile's engine, launching
// the engine first when the profile has none, and gives the engine's reply unchanged. A failed
// exchange ends the engine; the next action launches a new one.
Result<json> run_runtime_action(State& state, std::string_view action, const std::optional<std::string>& guild_id,
                                const std::optional<std::string>& bot_id);

}  // namespace vorlane
