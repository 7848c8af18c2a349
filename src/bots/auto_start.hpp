#pragma once

#include "core/state.hpp"
#include "shell/app_handle.hpp"

namespace vorlane {

// Starts, one after another in profile creation order, the bot of every profile marked for the
// automatic start. Reports nothing: a profile that cannot start is passed over.
void auto_start_bots(shell::AppHandle& app);

// Ends every engine and returns once each has ended; from then on no engine is launched. An engine
// in the middle of an exchange is ended once that exchange is over.
void stop_all_engines(State& state);

}  // namespace vorlane
