/*
 * Merges the preference, bot and backup command groups into one table, built once, and looks
 * commands up in it by a linear scan of their names.
 */
#include "app/command_table.hpp"

#include <algorithm>
#include <vector>

#include "backups/commands.hpp"
#include "bots/commands.hpp"
#include "preferences/commands.hpp"

namespace vorlane {

namespace {

std::vector<Command> build_table() {
    std::vector<Command> table;
    for (auto group : {preference_commands(), bot_commands(), backup_commands()}) {
        std::move(group.begin(), group.end(), std::back_inserter(table));
    }
    return table;
}

}  // namespace

const Command* find_command(std::string_view name) {
    // The table is built on the first lookup; if two commands share a name, `find_if` returns the
    // one from the earlier group.
    static const std::vector<Command> table = build_table();
    const auto found = std::find_if(table.begin(), table.end(), [&](const Command& c) { return c.name == name; });
    return found == table.end() ? nullptr : &*found;
}

}  // namespace vorlane
