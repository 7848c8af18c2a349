#pragma once

#include <vector>

#include "core/command.hpp"

namespace vorlane {

// The bot commands: profiles, configuration, runtime actions, editor requests and Discord links.
std::vector<Command> bot_commands();

}  // namespace vorlane
