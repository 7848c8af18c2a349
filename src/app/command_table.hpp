#pragma once

#include <string_view>

#include "core/command.hpp"

namespace vorlane {

// The command of that exact name (byte for byte, case-sensitive), or null. `quit_application` is not
// in the table: the dispatcher answers it itself.
const Command* find_command(std::string_view name);

}  // namespace vorlane
