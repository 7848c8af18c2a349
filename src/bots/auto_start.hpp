#pragma once

#include "core/state.hpp"
#include "shell/app_handle.hpp"

namespace vorlane {

// Starts, one after another in profile creation order, the bot of every profile marked for the
// automatic start, each once the previous start has been answered. Returns once the marked profiles are
// read; the starts go on without it. Reports nothing: a profile that cannot start is passed over.
void auto_start_bots(shell::AppHandle& app);

// Cancels the keyring's calls, ends every engine and returns once each has ended; from then on no
// engine is launched. An engine in the middle of an exchange is ended once that exchange is over,
// before the requests still queued for it, which then find none.
void stop_all_engines(State& state);

}  // namespace vorlane
