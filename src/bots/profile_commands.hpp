#pragma once

#include <string>

#include "core/state.hpp"
#include "support/result.hpp"

namespace vorlane {

// Every bot profile as {id, label}, in creation order, as compact JSON.
Result<std::string> list_bots(State& state);

// Adds a profile with its label trimmed of white space at both ends.
Status create_bot(State& state, const std::string& id, const std::string& label);

}  // namespace vorlane
