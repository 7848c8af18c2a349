#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/command.hpp"
#include "core/state.hpp"
#include "model_limits.hpp"
#include "support/json.hpp"

namespace vorlane {

// The editor requests that pass through to a profile's engine unchanged.
inline constexpr std::array<std::string_view, 30> ENGINE_ACTIONS{
    "databaseStatus",     "connectDatabase",
    "disconnectDatabase", "listDatabaseValues",
    "writeDatabaseValue", "loadTickets",
    "saveTickets",        "publishTicketPanel",
    "listTickets",        "changeTicket",
    "listSchedules",      "saveSchedule",
    "deleteSchedule",     "listCompositions",
    "saveComposition",    "guildData",
    "loadModules",        "saveModules",
    "publishRules",       "publishModeration",
    "exportGuild",        "importGuild",
    "listWorkflows",      "listWorkflowVersions",
    "getWorkflowVersion", "restoreWorkflowVersion",
    "saveWorkflow",       "publishWorkflow",
    "inspectWorkflow",    "setWorkflowEnabled",
};

// The refusal of a payload that cannot be read, has no server id, or is too large.
inline constexpr const char* invalid_relay_request = "Requête invalide ou trop volumineuse.";

// The largest payload relayed, in bytes of compact JSON: the engine reads no longer line.
inline constexpr std::size_t engine_request_limit = model_limits::engine_request_max_bytes;

// Passes an editor request to the profile's running engine and answers its reply unchanged, as its
// JSON text. The exchange runs on the profile's engine slot, which gives `reply`. Never launches an
// engine; a failed exchange ends it.
void relay_engine_request(State& state, json payload, const std::optional<std::string>& bot_id, const Reply& reply);

}  // namespace vorlane
