#pragma once

#include <vector>

#include "core/command.hpp"

namespace vorlane {

// `save_backup_settings`, `create_backup`, `backup_status` and `restore_backup`.
std::vector<Command> backup_commands();

}  // namespace vorlane
