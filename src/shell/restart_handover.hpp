#pragma once

#include "support/glib_handles.hpp"

namespace vorlane::shell {

// A restart starts the new instance while the ending one is still going away, and the ending one may
// hold its sockets, files and WebKit's stores for a while after it has called for its end (a large
// process takes seconds to give back its memory on a loaded machine, and it closes its descriptors only
// then). The new instance is started as a child of the ending one, with that one's process id in its
// environment, and waits for that process's end before it opens anything.

// The environment for the instance that a restart starts from this process: this process's own, with
// the mark that names this process.
GStrings successor_environment();

// In an instance started by a restart, waits until the instance that started it has ended; in any other
// launch, returns at once. The mark leaves this process's environment either way, so that nothing that
// this instance starts takes it for its own.
void wait_for_predecessor_end();

}  // namespace vorlane::shell
