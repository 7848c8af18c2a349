#pragma once

#include "shell/invocation.hpp"

namespace vorlane {

// What the page is told when a command fails in a way that has no sentence of its own (an unexpected
// fault inside it); the cause goes to the program's error output.
inline constexpr const char* internal_error = "Erreur interne de Vorlane.";

// Routes one call from the page: `quit_application` is answered here, on the calling thread; every
// other command runs as a task of its own on the worker threads, which answers the page when done, or,
// for a command whose work waits on the keyring or an engine, hands the answer on to the owner of what
// it waits for and frees its worker.
// False when the name is not a command (the invocation is then left to the framework).
bool dispatch_command(shell::Invocation& invocation);

}  // namespace vorlane
