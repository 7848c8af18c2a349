/*
 * Declares the list of preference commands, and `load_preferences` for reading one profile's
 * preferences directly.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/command.hpp"
#include "preferences/preferences.hpp"

namespace vorlane {

Result<Preferences> load_preferences(State& state, const std::optional<std::string>& bot_id);

// `load_preferences` and `save_preferences`.
std::vector<Command> preference_commands();

}  // namespace vorlane
